/*
 * Lets a test play the server by hand. send stores the request and its callback, answer and fail
 * build a response, and complete passes it to the oldest callback. Requests stay listed after
 * being answered, while pending shrinks, so answer and fail may only be called while a request is
 * outstanding.
 */
#pragma once
// An HttpTransport that keeps every request and answers only when the test says so.

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/http_transport.h"

namespace voltaro::testing {

class RecordingTransport : public HttpTransport {
  public:
    void send(HttpRequest request, Completion done) override {
        requests.push_back(std::move(request));
        pending.push_back(std::move(done));
    }

    // Answers the oldest outstanding request.
    void answer(int status, std::string body) {
        HttpResponse response;
        response.status = status;
        response.body = std::move(body);
        complete(std::move(response));
    }
    void fail(std::string reason = "Connection refused") {
        HttpResponse response;
        response.transportError = std::move(reason);
        complete(std::move(response));
    }

    nlohmann::ordered_json body(std::size_t index) const {
        return nlohmann::ordered_json::parse(requests.at(index).body.value());
    }

    std::vector<HttpRequest> requests;
    std::deque<Completion> pending;

  private:
    void complete(HttpResponse response) {
        // Taken off the queue before it runs, so a callback that sends again finds only unanswered
        // requests there.
        Completion done = std::move(pending.front());
        pending.pop_front();
        done(std::move(response));
    }
};

}  // namespace voltaro::testing
