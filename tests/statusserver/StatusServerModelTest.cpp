/*
 * Tests the status server end to end: a real model, a real listening socket, and clients that are
 * a raw socket or curl. Requests arrive on the server's side but are answered by tasks on the main
 * queue, which runs only when the test runs it. A client that waits for its answer therefore sits
 * on another thread while the test thread keeps the queue going. The tests cover the routes, a
 * model destroyed with a request pending, and a port that is already taken.
 */
#include "statusserver/AppModelStatus.h"
#include "statusserver/HttpStatusServerSwitch.h"
#include "tests/model/ModelFakes.h"
#include "tests/statusserver/RawHttp.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

// The model with the real HTTP server on a free port, its main queue run by the test.
class StatusServerModelTest : public modeltest::ModelTest {
protected:
    AppServices httpServices() {
        AppServices s = services();
        s.statusServer = &httpSwitch;
        return s;
    }

    // Port 0 lets the system choose a free port, so it must be stored before the model starts.
    // Running the queue handles what the start posted before the error is checked.
    std::unique_ptr<AppModel> modelOnFreePort() {
        standardStore.setValue("statusPort", "0");
        auto model = startedModel(httpServices());
        queue.runReady();
        EXPECT_FALSE(model->statusServerError());
        return model;
    }

    // Gives -1 both without a server and with one that is not listening, so a test can check for a
    // port above 0.
    static int portOf(const AppModel& model) {
        return model.statusServer() && model.statusServer()->listeningPort() ? *model.statusServer()->listeningPort()
                                                                             : -1;
    }

    // A request from another thread, answered while the test runs the main queue.
    std::optional<rawhttp::Answer> fetch(int port, const std::string& path) {
        // Fetching on the test thread would block it, and the queue that produces the answer would
        // never run. The zero wait only asks whether the future is ready.
        auto answer = std::async(std::launch::async, [=] { return rawhttp::get(port, path); });
        queue.runUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return answer.get();
    }

    // The services keep a pointer to this switch, so it has to outlive the model. Each test holds
    // its model as a local, which is gone before the fixture's members.
    HttpStatusServerSwitch httpSwitch{queue};
};

TEST_F(StatusServerModelTest, EveryRouteIsAnsweredFromTheModelOnTheMainQueue) {
    auto model = modelOnFreePort();
    const int port = portOf(*model);
    ASSERT_GT(port, 0);
    model->setRootURL("/Videos/Urlaub");
    // Taken after the root is set and before the first request; the test changes nothing in
    // between, so the served body must match it exactly.
    const std::string expected = statusSnapshot(*model).json();

    // The query has to be ignored when the route is chosen: this must give the same document as
    // the bare path.
    auto json = fetch(port, "/status.json?now=1");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->status(), 200);
    EXPECT_EQ(json->headers["Content-Type"], "application/json; charset=utf-8");
    EXPECT_EQ(json->body, expected);
    for (const char* path : {"/", "/index.html", "/apple-touch-icon.png", "/apple-touch-icon-precomposed.png",
                             "/favicon.ico"}) {
        auto answer = fetch(port, path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status(), 200) << path;
        // Comparing with a direct call shows that the HTTP layer passes the body on unchanged,
        // images included.
        EXPECT_EQ(answer->body, statusResponse(*model, path)->body) << path;
    }
    auto missing = fetch(port, "/nichts");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->statusLine, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(missing->body, "Nicht gefunden");

    // The addresses name the port really listened on, not the configured 0.
    EXPECT_EQ(model->statusPagePort(), port);
    for (const std::string& url : statusPageURLs(*model)) {
        EXPECT_TRUE(url.ends_with(fmt::format(":{}", port))) << url;
    }
}

TEST_F(StatusServerModelTest, CurlFetchesEveryRoute) {
    if (std::system("command -v curl >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "curl fehlt (scripts/install-deps.sh installiert es)";
    }
    auto model = modelOnFreePort();
    const int port = portOf(*model);
    struct Route {
        const char* path;
        const char* expected; // status and content type as curl reports them
    };
    const Route routes[] = {
        {"/", "200 text/html; charset=utf-8"},
        {"/index.html", "200 text/html; charset=utf-8"},
        {"/status.json", "200 application/json; charset=utf-8"},
        {"/apple-touch-icon.png", "200 image/png"},
        {"/apple-touch-icon-precomposed.png", "200 image/png"},
        {"/favicon.ico", "200 image/png"},
        {"/nichts", "404 text/plain; charset=utf-8"},
    };
    for (const Route& route : routes) {
        // The doubled braces become single ones in fmt's output, so curl sees %{http_code} and
        // %{content_type} and prints, for example, "200 image/png".
        const std::string command =
            fmt::format("curl -s -o /dev/null --max-time 60 -w '%{{http_code}} %{{content_type}}' http://127.0.0.1:{}{}",
                        port, route.path);
        // curl blocks until the queue has answered, hence the extra thread. Capturing by reference
        // works because output.get() waits for it before command goes out of scope.
        auto output = std::async(std::launch::async, [&] {
            std::string text;
            FILE* pipe = popen(command.c_str(), "r");
            char buffer[256];
            while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr) {
                text += buffer;
            }
            if (pipe != nullptr) {
                pclose(pipe);
            }
            return text;
        });
        queue.runUntil([&] { return output.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        EXPECT_EQ(output.get(), route.expected) << route.path;
    }
}

TEST_F(StatusServerModelTest, AModelDestroyedWhileARequestWaitsGivesNoAnswerAndNoCrash) {
    auto model = modelOnFreePort();
    const int port = portOf(*model);
    rawhttp::Socket socket(port);
    ASSERT_TRUE(socket.send(fmt::format("GET /status.json HTTP/1.1\r\nHost: localhost:{}\r\n\r\n", port)));
    // The request's trip to the main thread is queued; the model goes before it runs.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The request reaches the queue from another thread at some unknown moment, so the test polls
    // for it, for a minute at most.
    while (queue.readyCount() == 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // modelOnFreePort has already emptied the queue, so the single task must be this request.
    ASSERT_EQ(queue.readyCount(), 1u);
    model.reset();
    // The task now runs with its model gone and must cope with that.
    queue.runReady();
    // Empty means closed without a single byte. No helper thread is needed here, as nothing more
    // has to run on the queue.
    EXPECT_EQ(socket.readToEnd(), "");
}

TEST_F(StatusServerModelTest, APortInUseIsTheModelsServerError) {
    // This server only occupies a port; its handler never replies, and no request is sent to it.
    HttpStatusServer other([](const std::string&, HttpStatusServer::Reply) {});
    other.start(0, [](std::optional<std::string>) {});
    const int taken = *other.listeningPort();
    standardStore.setValue("statusPort", fmt::format("{}", taken));
    auto model = startedModel(httpServices());
    queue.runReady();
    EXPECT_EQ(model->statusServerError(),
              fmt::format("Port {} ist schon belegt – läuft Quorrin ein zweites Mal?", taken));
    // The server object still exists after the failed start, but it has no port.
    EXPECT_FALSE(model->statusServer()->listeningPort());

    // Switched off and on again once the port is free: it listens, and the error is gone.
    other.stop();
    // The other server has to stop first, or the new start would find the port taken again.
    // Switching off and on makes the model start its server anew.
    model->updateSettings([](ConversionSettings& s) { s.statusPage = false; });
    model->updateSettings([](ConversionSettings& s) { s.statusPage = true; });
    queue.runReady();
    EXPECT_FALSE(model->statusServerError());
    // The stored setting still names this port, so the second start gets the same number, not a
    // free one.
    EXPECT_EQ(portOf(*model), taken);
    auto answer = fetch(taken, "/status.json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status(), 200);
}

} // namespace
