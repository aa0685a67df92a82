// The real server on a free port, talked to over raw sockets: answers in request order on a
// connection, connection caps and time limits, framing it refuses, HEAD, and a stop that
// answers every request it took.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "backend/provider.h"
#include "backend/request_framer.h"
#include "backend_fixture.h"

namespace voltaro::backend::testing {

namespace {

using namespace std::chrono_literals;

// The offline answers, with the review held back by a delay, so that a later request on the
// same connection would be ready first.
class SlowReviewProvider final : public AiProvider {
  public:
    explicit SlowReviewProvider(std::chrono::milliseconds delay) : delay_(delay) {}
    std::string name() const override { return "slow"; }
    AiAnswer chat(const ChatRequest& r) const override { return offline_->chat(r); }
    AiAnswer diagnose(const DiagnoseRequest& r) const override { return offline_->diagnose(r); }
    AiAnswer reviewCode(const ReviewRequest& r) const override {
        // Sleeps on whichever thread asked for the review, so that thread stays occupied for the
        // whole delay.
        std::this_thread::sleep_for(delay_);
        return offline_->reviewCode(r);
    }
    AiAnswer narrate(const NarrateRequest& r) const override { return offline_->narrate(r); }
    AiAnswer generateChallenge(const ChallengeRequest& r) const override {
        return offline_->generateChallenge(r);
    }
    AiAnswer reconstructCircuit(const PhotoRequest& r) const override {
        return offline_->reconstructCircuit(r);
    }

  private:
    std::chrono::milliseconds delay_;
    std::unique_ptr<AiProvider> offline_ = makeOfflineProvider();
};

// Runs the event loop (the server lives on this thread) until the work is done.
template <typename T>
T whileServing(std::future<T> work, std::chrono::milliseconds limit = 15s) {
    // The client work runs on another thread while this one turns the event loop. wait_for(0ms)
    // merely polls, and each round gives pending events up to 10 ms, so the server can accept,
    // read and write between two looks at the future.
    QDeadlineTimer deadline(limit);
    while (work.wait_for(0ms) != std::future_status::ready && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // get() also rethrows what the client thread threw, so a failure there surfaces in the test.
    return work.get();
}

// A blocking client socket from the given local address (127.0.0.x are all this machine).
int connectFrom(int port, const char* local = "127.0.0.1") {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, local, &from.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    // A recv that gets nothing for five seconds fails instead of blocking, so a silent server ends
    // a read rather than hanging the client thread.
    timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

// Reads until the server closes, `until` appears `times` times, or the receive timeout.
std::string readAnswer(int fd, const std::string& until = "", int times = 1) {
    std::string got;
    char buffer[65536];
    for (;;) {
        if (!until.empty()) {
            // The whole text is searched again after each recv, since a marker may arrive split
            // over two reads.
            int seen = 0;
            for (auto at = got.find(until); at != std::string::npos; at = got.find(until, at + 1)) {
                ++seen;
            }
            if (seen >= times) break;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero is an orderly close and a negative value a timeout or error. Both end the loop, and
        // the caller gets whatever came before, possibly an empty string.
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// The blocking socket calls need a thread of their own: on the test's thread they would stop the
// event loop that the server needs in order to answer. The arguments are captured by value, so the
// task holds its own copies. With an empty `until` it reads until the server closes or the receive
// timeout strikes.
std::string exchange(int port, std::string request, const std::string& until = "", int times = 1) {
    return whileServing(std::async(std::launch::async, [=] {
        const int fd = connectFrom(port);
        // This text does not start with a status line, so statusOf turns it into 0 and a status
        // check fails with a readable message.
        if (fd < 0) return std::string("<no connection>");
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string answer = readAnswer(fd, until, times);
        ::close(fd);
        return answer;
    }));
}

// extraHeaders must end each of its lines with CRLF, because the blank line that closes the header
// follows it directly.
std::string post(const std::string& path, const std::string& body,
                 const std::string& extraHeaders = "") {
    return "POST " + path + " HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

const std::string REVIEW = post("/api/ai/review-code", R"({"code":"void loop() {}"})");
const std::string CHALLENGE =
    post("/api/ai/generate-challenge", R"({"goal":"light an LED","circuitSummary":""})");

// "HTTP/1.1 " is nine characters long, so the status is the three characters from index 9:
// "HTTP/1.1 503 ..." gives 503. Text that starts otherwise, including an empty answer, gives 0.
int statusOf(const std::string& answer) {
    if (answer.rfind("HTTP/1.1 ", 0) != 0) return 0;
    return std::stoi(answer.substr(9, 3));
}

}  // namespace

TEST(BackendConnections, PipelinedRequestsAreAnsweredInTheirOrder) {
    RunningBackend backend(std::make_shared<SlowReviewProvider>(400ms));
    struct Case {
        std::string first, second;
        const char *firstField, *secondField;
    };
    // In the first case the challenge is ready about 400 ms before the review but must wait behind
    // it. The second case has the slow request last, where order and readiness agree.
    const std::vector<Case> cases = {{REVIEW, CHALLENGE, "\"review\"", "\"challenge\""},
                                     {CHALLENGE, REVIEW, "\"challenge\"", "\"review\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstField);
        // Both requests go out in a single send, and reading stops once two status lines have been
        // seen.
        const std::string answers = exchange(backend.port(), c.first + c.second, "HTTP/1.1 200", 2);
        const auto first = answers.find(c.firstField);
        const auto second = answers.find(c.secondField);
        ASSERT_NE(first, std::string::npos) << answers.substr(0, 300);
        ASSERT_NE(second, std::string::npos) << answers.substr(0, 300);
        EXPECT_LT(first, second);
        // Both answers came whole, one after the other, on the one connection.
        EXPECT_EQ(answers.rfind("HTTP/1.1 200", 0), 0u);
        // The search starts at index 1 to step over the status line at the very start and find the
        // second one.
        EXPECT_NE(answers.find("HTTP/1.1 200", 1), std::string::npos);
    }
}

TEST(BackendConnections, IdleConnectionsPastTheCapCannotStarveAnotherClient) {
    ServerOptions options;
    // One address can take 8 of the 12 places at most, which leaves 4 for other clients.
    options.connections.perClient = 8;
    options.connections.total = 12;
    options.connections.headerTimeoutMs = 400;
    RunningBackend backend(makeOfflineProvider(), options);
    const int port = backend.port();

    // Twenty idle connections from one address: eight are held, the rest answered 503 at once.
    auto idle = whileServing(std::async(std::launch::async, [port] {
        std::vector<int> fds;
        std::vector<int> statuses;
        for (int i = 0; i < 20; ++i) fds.push_back(connectFrom(port, "127.0.0.2"));
        // Connections are made one after another on one thread, so indexes 8 to 19 are the ones
        // past the cap. Each should receive a refusal without having sent a byte; reading to the
        // blank line is enough to get its status.
        for (int i = 8; i < 20; ++i) statuses.push_back(statusOf(readAnswer(fds[i], "\r\n\r\n")));
        return std::make_pair(fds, statuses);
    }));
    for (int status : idle.second) EXPECT_EQ(status, 503);

    // Another client still gets its answer while they are held.
    EXPECT_EQ(statusOf(exchange(port, REVIEW, "}")), 200);

    // Held connections that never send a request are closed after the header time.
    const auto closedAfter = whileServing(std::async(std::launch::async, [fds = idle.first] {
        // The clock starts after the other client's exchange, when part of the 400 ms header time
        // may already be gone. That is why the result has no lower bound near 0.4 s.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 8; ++i) {
            char byte;
            // Nothing was sent on these sockets, so recv can return 0 only when the server closes.
            // A byte received, or the five-second receive timeout, gives -1.0 and fails the check
            // below.
            const ssize_t n = ::recv(fds[i], &byte, 1, 0);
            if (n != 0) return -1.0;  // not an orderly close
        }
        for (int fd : fds) ::close(fd);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }));
    EXPECT_GE(closedAfter, 0.0);
    // Four seconds is well above the 400 ms header time and still under the five-second receive
    // timeout.
    EXPECT_LT(closedAfter, 4.0);
    // Once they are gone the address may connect again.
    EXPECT_EQ(statusOf(exchange(port, REVIEW, "}")), 200);
}

TEST(BackendConnections, AHalfSentHeaderIsAnsweredWithATimeout) {
    ServerOptions options;
    options.connections.headerTimeoutMs = 300;
    RunningBackend backend(makeOfflineProvider(), options);
    // The text breaks off inside a header name, and no end marker is given, so the exchange reads
    // until the server closes or the receive timeout passes.
    const std::string answer = exchange(backend.port(), "POST /api/ai/review-code HTTP/1.1\r\nHo");
    EXPECT_EQ(statusOf(answer), 408) << answer;
}

TEST(BackendConnections, FramingItCannotReadIsRefusedAndHeadHasNoBody) {
    RunningBackend backend(makeOfflineProvider());
    const std::string body = R"({"code":"void loop() {}"})";
    const std::string head =
        "POST /api/ai/review-code HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n";
    // Chunk sizes are written in hexadecimal: this body is 25 bytes long, so the chunk starts with
    // "19".
    char size[16];
    std::snprintf(size, sizeof size, "%zx", body.size());
    const std::string chunk = std::string(size) + "\r\n" + body + "\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    // Repeated lengths pass only when they agree. Contradictory or unreadable framing is a 400,
    // while well-formed framing that the server does not support, a trailer or a further coding,
    // is a 501.
    const std::vector<Case> cases = {
        {"plain chunked", head + "Transfer-Encoding: chunked\r\n\r\n" + chunk + "0\r\n\r\n", 200},
        {"chunked with a trailer",
         head + "Transfer-Encoding: chunked\r\n\r\n" + chunk + "0\r\nX-Sum: 1\r\n\r\n", 501},
        {"a coding before chunked",
         head + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunk + "0\r\n\r\n", 501},
        {"two different lengths",
         head + "Content-Length: " + std::to_string(body.size()) + "\r\nContent-Length: 3\r\n\r\n" +
             body,
         400},
        {"two equal lengths",
         head + "Content-Length: " + std::to_string(body.size()) +
             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
         200},
        {"a length and a coding",
         head + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk + "0\r\n\r\n",
         400},
        {"a length that is no number", head + "Content-Length: 12abc\r\n\r\n" + body, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reading stops at the first closing brace, so refusals are expected to carry a JSON body
        // just as successes do.
        const std::string answer = exchange(backend.port(), c.request, "}");
        EXPECT_EQ(statusOf(answer), c.status) << answer.substr(0, 200);
        EXPECT_NE(answer.find("application/json"), std::string::npos);
    }

    // One path has a route and the other has none, so the rule for HEAD is checked on both.
    for (const char* path : {"/api/ai/review-code", "/nothing"}) {
        SCOPED_TRACE(path);
        // A GET after the HEAD on the same connection shows where the HEAD answer ended.
        const std::string answers =
            exchange(backend.port(),
                     std::string("HEAD ") + path + " HTTP/1.1\r\nHost: t\r\n\r\n" + "GET " + path +
                         " HTTP/1.1\r\nHost: t\r\n\r\n",
                     "}");
        const auto second = answers.find("HTTP/1.1", 1);
        // The GET answer supplies the "}" that ends the reading. Everything before the second
        // status line belongs to HEAD, so it must end with the blank line and hold no brace; a
        // body sent by mistake would show up there.
        ASSERT_NE(second, std::string::npos) << answers;
        const std::string headAnswer = answers.substr(0, second);
        EXPECT_EQ(headAnswer.substr(headAnswer.size() - 4), "\r\n\r\n") << headAnswer;
        EXPECT_EQ(headAnswer.find('{'), std::string::npos) << headAnswer;
    }
}

TEST(BackendConnections, AStopAnswersEveryRequestItTookAndLogsWhatItSent) {
    RunningBackend backend(std::make_shared<SlowReviewProvider>(1500ms));
    const int port = backend.port();
    constexpr int CLIENTS = 24;
    // Each client sends a slow review, then the service is stopped with a short grace.
    std::atomic<int> sent{0};
    // `sent` is declared before this future on purpose. Locals are destroyed in reverse order and
    // a future from std::async waits in its destructor, so the client threads cannot outlive the
    // counter they refer to.
    auto clients = std::async(std::launch::async, [port, &sent] {
        std::vector<std::future<int>> each;
        for (int i = 0; i < CLIENTS; ++i) {
            each.push_back(std::async(std::launch::async, [port, &sent] {
                const int fd = connectFrom(port);
                ::send(fd, REVIEW.data(), REVIEW.size(), MSG_NOSIGNAL);
                // Counts requests handed to the socket, which does not mean that the server has
                // read them yet.
                ++sent;
                const int status = statusOf(readAnswer(fd, "}"));
                ::close(fd);
                return status;
            }));
        }
        std::vector<int> statuses;
        for (auto& f : each) statuses.push_back(f.get());
        return statuses;
    });
    QDeadlineTimer allSent(5000);
    while (sent < CLIENTS && !allSent.hasExpired()) QCoreApplication::processEvents();
    // Another 300 ms of events lets the server read what is still in its sockets, so that the stop
    // finds the requests already taken.
    QDeadlineTimer settle(300);
    while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // With 200 ms of grace against reviews of 1500 ms, a review that has just begun cannot finish
    // in time.
    backend.server().shutDown(200ms);
    std::vector<int> statuses = whileServing(std::move(clients));

    int answered200 = 0, answered503 = 0;
    for (int status : statuses) {
        // A connection closed without an answer would give status 0 and fail here, so each client
        // must have got one of the two.
        EXPECT_TRUE(status == 200 || status == 503) << status;
        answered200 += status == 200;
        answered503 += status == 503;
    }
    // Eight workers: most reviews were still being worked on when the grace ran out.
    EXPECT_GT(answered503, 0);
    // The log is compared with what the clients received: a request left out, logged twice or
    // logged under another status would upset the counts.
    int logged200 = 0, logged503 = 0;
    for (const std::string& line : backend.log().lines()) {
        logged200 += line.find("review-code 200") != std::string::npos;
        logged503 += line.find("review-code 503") != std::string::npos;
    }
    EXPECT_EQ(logged200, answered200);
    EXPECT_EQ(logged503, answered503);
}

TEST(RequestFramer, FollowsRequestsAcrossAnySplit) {
    // The stray CRLF between the two requests must be skipped and not taken for the start of a
    // header.
    const std::string stream = REVIEW + "\r\n" + CHALLENGE;
    // Steps run from single bytes, which cut through every line end and header, up to one piece
    // holding the whole stream. substr shortens the last piece by itself.
    for (std::size_t step : {1u, 2u, 7u, 64u, 100000u}) {
        SCOPED_TRACE(step);
        RequestFramer framer(1000);
        for (std::size_t at = 0; at < stream.size(); at += step) {
            ASSERT_FALSE(framer.feed(std::string_view(stream).substr(at, step)));
        }
        EXPECT_EQ(framer.headersSeen(), 2u);
        EXPECT_TRUE(framer.betweenRequests());
    }
    // The review's body is 25 bytes against a limit of 10, so it is refused as too large.
    RequestFramer small(10);
    auto refused = small.feed(REVIEW);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    // The header never reaches its blank line, and the request line plus MAX_HEADER_BYTES of
    // filler exceeds the header limit, which is a 431 and not the 413 of a large body.
    RequestFramer endless(1000);
    auto header =
        endless.feed("GET / HTTP/1.1\r\n" + std::string(RequestFramer::MAX_HEADER_BYTES, 'x'));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->status, 431);
}

}  // namespace voltaro::backend::testing
