#pragma once
// Follows the bytes of one HTTP/1.1 connection request by request, before the HTTP server
// reads them, so that the service knows where each request starts and ends (for time limits
// and answering in order) and refuses what it does not support before any handler runs:
// a header section that never ends, ambiguous lengths, transfer codings other than plain
// chunked, chunk trailers, and bodies larger than any endpoint takes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace voltaro::backend {

struct FramingRefusal {
    int status = 400;
    std::string code;  // the JSON error code
    std::string message;
};

class RequestFramer {
  public:
    // A header section larger than this is refused with 431.
    static constexpr std::size_t MAX_HEADER_BYTES = 64 * 1024;

    explicit RequestFramer(std::size_t maxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}

    // The next bytes of the connection. The first rule the stream breaks is returned once;
    // the framer then stops reading.
    std::optional<FramingRefusal> feed(std::string_view bytes);

    // Nothing of a next request has arrived since the last one ended.
    bool betweenRequests() const { return stage_ == Stage::Idle; }
    // A request has started and its header section is not complete yet.
    bool inHeader() const { return stage_ == Stage::Header; }
    // Requests whose header section has been read completely.
    std::size_t headersSeen() const { return headersSeen_; }
    // Bytes of the current request so far (header and body).
    std::size_t requestBytes() const { return requestBytes_; }

  private:
    enum class Stage { Idle, Header, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailer, Stopped };

    std::optional<FramingRefusal> headerComplete();
    std::optional<FramingRefusal> stop(FramingRefusal refusal);
    void endRequest();

    std::size_t maxBodyBytes_;
    Stage stage_ = Stage::Idle;
    std::string line_;           // the header section, or the current chunk-size line
    std::size_t remaining_ = 0;  // body or chunk bytes still to come
    std::size_t bodyBytes_ = 0;
    std::size_t requestBytes_ = 0;
    std::size_t headersSeen_ = 0;
};

}  // namespace voltaro::backend
