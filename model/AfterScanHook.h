#pragma once

class AppModel;

// Called on the main thread at the end of every scan that got past the enumeration, once the model is
// idle again and re-planned (the demonstration and screenshot automation of the user interface).
class AfterScanHook {
public:
    virtual ~AfterScanHook() = default;
    // Returns at once and never fails.
    virtual void afterScan(AppModel& model) = 0;
};

class NoAfterScanHook final : public AfterScanHook {
public:
    void afterScan(AppModel&) override {}
};
