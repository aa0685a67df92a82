/*
 * Runs the HTTP backend, its clients and a scripted model server inside one test process. The
 * client helpers send through Qt's network classes and wait in a local event loop, which also lets
 * a server on the same thread do its work. The log collector and the fake model keep their state
 * in a mutex-guarded block held by shared pointer, since worker threads write to it while the test
 * reads. Another helper starts the backend as a separate program and reads its port from the
 * startup output.
 */
#include "backend_fixture.h"

#include <QEventLoop>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace voltaro::backend::testing {

namespace {

QNetworkReply* startRequest(QNetworkAccessManager& network, int port, const std::string& path,
                            const QByteArray& body, const QByteArray& method) {
    QNetworkRequest request(
        QUrl("http://127.0.0.1:" + QString::number(port) + QString::fromStdString(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    return network.sendCustomRequest(request, method, body);
}

HttpAnswer finish(QNetworkReply* reply) {
    HttpAnswer answer;
    // Without an HTTP answer the attribute is an invalid variant, and toInt makes it 0.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.raw = reply->readAll();
    // The final false turns exceptions off, so a body that is not JSON gives a discarded value.
    answer.body = Json::parse(answer.raw.begin(), answer.raw.end(), nullptr, false);
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        answer.headers[name.toLower().toStdString()] = value.toStdString();
    }
    reply->deleteLater();
    return answer;
}

}  // namespace

std::vector<HttpAnswer> sendTogether(
    int port, const std::vector<std::pair<std::string, QByteArray>>& requests) {
    QNetworkAccessManager network;
    std::vector<QNetworkReply*> replies;
    QEventLoop loop;
    int open = static_cast<int>(requests.size());
    for (const auto& [path, body] : requests) {
        QNetworkReply* reply = startRequest(network, port, path, body, "POST");
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&open, &loop] {
            if (--open == 0) loop.quit();
        });
        replies.push_back(reply);
    }
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // An empty list has no reply to quit the loop, so entering it would wait out the 20 s timer.
    if (open > 0) loop.exec();
    std::vector<HttpAnswer> answers;
    for (QNetworkReply* reply : replies) {
        // abort() emits finished right away, so the lambda above still runs here; open and loop
        // must be alive at this point.
        if (!reply->isFinished()) reply->abort();
        answers.push_back(finish(reply));
    }
    return answers;
}

HttpAnswer sendRequest(int port, const std::string& path, const QByteArray& body,
                       const QByteArray& method) {
    QNetworkAccessManager network;
    QNetworkReply* reply = startRequest(network, port, path, body, method);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // A quit before exec has no effect, so a reply that is already finished must not enter the
    // loop.
    if (!reply->isFinished()) loop.exec();
    if (!reply->isFinished()) reply->abort();
    return finish(reply);
}

QByteArray jsonText(const Json& json) {
    return QByteArray::fromStdString(json.dump());
}

LogSink LogLines::sink() {
    // The sink holds its own share of the state, so it may be called even after the LogLines
    // object is gone.
    return [shared = shared_](const std::string& line) {
        std::lock_guard lock(shared->mutex);
        shared->lines.push_back(line);
    };
}

std::vector<std::string> LogLines::lines() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->lines;
}

RunningBackend::RunningBackend(std::shared_ptr<const AiProvider> provider, ServerOptions options) {
    // Host, port and log replace whatever the caller set; the other options pass through. Port 0
    // asks the system for a free one.
    options.host = "127.0.0.1";
    options.port = 0;
    options.log = log_.sink();
    server_ = std::make_unique<BackendServer>(std::move(provider), std::move(options));
    auto port = server_->listen();
    // When listening fails, port_ stays 0.
    if (port) port_ = port.value();
}

HttpAnswer RunningBackend::post(const std::string& path, const Json& body) const {
    return sendRequest(port_, path, jsonText(body));
}

int startBackendProgram(QProcess& process, QByteArray& startupLog) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("VOLTARO_LLM_URL");
    process.setProcessEnvironment(environment);
    // waitForReadyRead watches the current read channel, so this makes it wait for the log on
    // standard error.
    process.setReadChannel(QProcess::StandardError);
    process.start(VOLTARO_BACKEND_PATH, {"--listen", "127.0.0.1:0"});
    if (!process.waitForStarted(10000)) return 0;
    // One read may bring half a line, so text is gathered until a newline. The 10 s limit applies
    // to each wait, not to the whole loop.
    while (!startupLog.contains('\n') && process.waitForReadyRead(10000)) {
        startupLog += process.readAllStandardError();
    }
    const QByteArray marker = "listening on http://127.0.0.1:";
    const auto at = startupLog.indexOf(marker);
    if (at < 0) return 0;
    // From "...127.0.0.1:4711 (x)" this cuts "4711 (x)", then takes the part before the space,
    // 4711.
    return startupLog.mid(at + marker.size()).split(' ').front().toInt();
}

FakeAnswer modelSays(const std::string& content) {
    Json body = Json::parse(R"({"id":"fake","object":"chat.completion","choices":[
        {"index":0,"message":{"role":"assistant","content":""},"finish_reason":"stop"}]})");
    // Setting the text through the JSON object escapes quotes and line breaks in it.
    body["choices"][0]["message"]["content"] = content;
    return {200, QByteArray::fromStdString(body.dump())};
}

FakeModelServer::FakeModelServer() {
    pool_.setMaxThreadCount(8);
    http_.route("/v1/chat/completions", QHttpServerRequest::Method::Post,
                [this](const QHttpServerRequest& request) {
                    // The request is only borrowed during the handler, so what the worker needs is
                    // copied out first.
                    SeenRequest seen;
                    const QByteArray raw = request.body();
                    seen.body = Json::parse(raw.begin(), raw.end(), nullptr, false);
                    seen.authorization = request.value("Authorization").toStdString();
                    return QtConcurrent::run(&pool_, [shared = shared_, seen] {
                        std::function<FakeAnswer(const SeenRequest&)> step;
                        {
                            // Taking the index and recording the request under one lock gives each
                            // request its own step. The step is copied and run after the lock is
                            // released, so one that waits does not hold up others.
                            std::lock_guard lock(shared->mutex);
                            const std::size_t index = shared->seen.size();
                            shared->seen.push_back(seen);
                            if (!shared->steps.empty()) {
                                // With two steps, the third request has index 2, and min(2, 1)
                                // picks the last step again.
                                step = shared->steps[std::min(index, shared->steps.size() - 1)];
                            }
                        }
                        FakeAnswer answer = step ? step(seen) : modelSays("(no script)");
                        return QHttpServerResponse(
                            "application/json", answer.body,
                            static_cast<QHttpServerResponse::StatusCode>(answer.status));
                    });
                });
    port_ = http_.listen(QHostAddress::LocalHost, 0);
}

FakeModelServer::~FakeModelServer() {
    // Lets running answers finish before the members they rely on are destroyed.
    pool_.waitForDone();
}

void FakeModelServer::script(std::vector<std::function<FakeAnswer(const SeenRequest&)>> steps) {
    std::lock_guard lock(shared_->mutex);
    // Earlier requests stay in seen and still count towards the index, so a script starts at its
    // first step only if it is set before any request arrives.
    shared_->steps = std::move(steps);
}

void FakeModelServer::answers(std::vector<FakeAnswer> answers) {
    std::vector<std::function<FakeAnswer(const SeenRequest&)>> steps;
    for (FakeAnswer& answer : answers) {
        steps.push_back([answer](const SeenRequest&) { return answer; });
    }
    script(std::move(steps));
}

std::string FakeModelServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/v1";
}

std::vector<SeenRequest> FakeModelServer::seen() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->seen;
}

}  // namespace voltaro::backend::testing
