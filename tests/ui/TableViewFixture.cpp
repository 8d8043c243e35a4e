/*
 * Shows the model in a real FileTableView while a QAbstractItemModelTester watches the table
 * model. The tester reports broken rules as Qt messages, which a message handler collects and
 * TearDown() turns into a test failure. viewRows() and modelRows() write the rows of the table
 * model and of the app model in the same form, so that a test can compare the two.
 */
#include "tests/ui/TableViewFixture.h"

#include "ui/table/FileTableModel.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <gtest/gtest.h>
#include <mutex>

namespace tabletest {

namespace {

// Qt may call a message handler from any thread, so the list is locked.
std::mutex failuresMutex;
std::vector<std::string> failures;
QtMessageHandler previousHandler = nullptr;

void recordTesterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("FAIL!"))) {
        std::scoped_lock lock(failuresMutex);
        failures.push_back(message.toStdString());
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

std::string rowText(const TableNode& node, bool child) {
    // The indent marks the level, so a child that turns up as a top row differs in the comparison.
    return (child ? "  " : "") + node.id.path().string();
}

} // namespace

std::vector<std::string> takeTesterFailures() {
    std::scoped_lock lock(failuresMutex);
    return std::exchange(failures, {});
}

void TableViewTest::SetUp() {
    UiTest::SetUp();
    previousHandler = qInstallMessageHandler(recordTesterMessages);
    // Starts from an empty list, so that a test answers for its own failures only.
    takeTesterFailures();
}

void TableViewTest::TearDown() {
    EXPECT_EQ(takeTesterFailures(), std::vector<std::string>{});
    // The tester watches the model inside the view, and the view was built on the app model, so
    // they go in this order and before the base fixture. The handler stays in place until all of
    // that is done.
    tester.reset();
    view.reset();
    UiTest::TearDown();
    qInstallMessageHandler(previousHandler);
}

FileTableView& TableViewTest::makeView() {
    view = std::make_unique<FileTableView>(*model, *observer, [this](const std::vector<std::filesystem::path>& files) {
        revealed.push_back(files);
    });
    // Warning mode logs a broken rule, where Fatal would abort the whole test program.
    tester = std::make_unique<QAbstractItemModelTester>(&view->tableModel(),
                                                        QAbstractItemModelTester::FailureReportingMode::Warning);
    view->resize(1100, 700);
    view->show();
    uitest::settle();
    return *view;
}

std::vector<std::string> TableViewTest::viewRows() const {
    std::vector<std::string> rows;
    const FileTableModel& table = view->tableModel();
    for (int row = 0; row < table.rowCount(); ++row) {
        const QModelIndex top = table.index(row, 0);
        rows.push_back(rowText(*table.node(top), false));
        for (int child = 0; child < table.rowCount(top); ++child) {
            rows.push_back(rowText(*table.node(table.index(child, 0, top)), true));
        }
    }
    return rows;
}

std::vector<std::string> TableViewTest::modelRows() const {
    std::vector<std::string> rows;
    for (const auto& node : model->tableNodes()) {
        rows.push_back(rowText(node, false));
        if (node.children) {
            for (const auto& child : *node.children) {
                rows.push_back(rowText(child, true));
            }
        }
    }
    return rows;
}

QModelIndex TableViewTest::indexOf(const RowID& id, int column) const {
    return view->tableModel().indexOf(id, column);
}

QPoint TableViewTest::centreOf(const QModelIndex& index) const {
    // visualRect() is relative to the viewport, so the row is scrolled in first; otherwise a click
    // at the centre could miss it.
    view->scrollTo(index);
    return view->visualRect(index).center();
}

FileItemPtr TableViewTest::itemNamed(const std::string& name) const {
    for (const auto& item : model->items()) {
        if (item->name() == name) {
            return item;
        }
    }
    // Not fatal: the test goes on and gets null.
    ADD_FAILURE() << "no file " << name;
    return nullptr;
}

} // namespace tabletest
