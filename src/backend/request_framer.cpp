/*
 * Cuts a connection's byte stream into requests without keeping their bodies. feed() runs a state
 * machine that gives the same result however the bytes are split: a header section collects in
 * line_ until its blank line, headerComplete() picks the body's framing from it, and the body is
 * then counted down in remaining_ or taken chunk by chunk. endRequest() returns to Idle, so one
 * piece may hold several requests. Refusals go through stop(), after which further bytes are
 * ignored. Bytes must come in connection order, since stage and counts carry over between calls.
 */
#include "backend/request_framer.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "model/ascii_text.h"

namespace voltaro::backend {

namespace {

std::string_view trimmedView(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Lines reach this with their CR and sometimes their LF still attached, so the end also loses
    // those.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// Every value of the named header, in order (a list header may also be split over lines).
std::vector<std::string> headerValues(std::string_view section, std::string_view name) {
    std::vector<std::string> values;
    std::size_t start = section.find('\n');  // the request line is not a header
    while (start != std::string_view::npos && start + 1 < section.size()) {
        const std::size_t end = section.find('\n', start + 1);
        std::string_view line = section.substr(
            start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
        const std::size_t colon = line.find(':');
        // The caller gives name in lower case, since only the line's side is lowered. The whole
        // name must match, so "x-content-length" is not taken for "content-length".
        if (colon != std::string_view::npos &&
            asciiLowered(trimmedView(line.substr(0, colon))) == name) {
            values.emplace_back(trimmedView(line.substr(colon + 1)));
        }
        start = end;
    }
    return values;
}

FramingRefusal badRequest(std::string message) {
    return {400, "invalid_request", std::move(message)};
}

FramingRefusal tooLarge() {
    return {413, "payload_too_large", "The request is larger than this service takes."};
}

}  // namespace

std::optional<FramingRefusal> RequestFramer::stop(FramingRefusal refusal) {
    stage_ = Stage::Stopped;
    line_.clear();
    return refusal;
}

void RequestFramer::endRequest() {
    stage_ = Stage::Idle;
    line_.clear();
    remaining_ = 0;
    bodyBytes_ = 0;
}

std::optional<FramingRefusal> RequestFramer::headerComplete() {
    ++headersSeen_;
    // The section is moved out because line_ next collects the chunk-size lines; a moved-from
    // string has no promised content, hence the clear().
    const std::string section = std::move(line_);
    line_.clear();
    const std::vector<std::string> lengths = headerValues(section, "content-length");
    const std::vector<std::string> codings = headerValues(section, "transfer-encoding");
    if (!codings.empty()) {
        // Only a plain chunked body is read; any other coding would be taken as plain bytes.
        if (!lengths.empty()) {
            return stop(
                badRequest("A request may not carry both Content-Length and "
                           "Transfer-Encoding."));
        }
        // "gzip, chunked" in one header fails the comparison, and two separate headers fail the
        // count.
        if (codings.size() != 1 || asciiLowered(codings.front()) != "chunked") {
            return stop({501, "not_implemented",
                         "Only a plain chunked Transfer-Encoding is supported; send the body "
                         "with a Content-Length."});
        }
        stage_ = Stage::ChunkSize;
        return std::nullopt;
    }
    if (lengths.empty()) {
        endRequest();
        return std::nullopt;
    }
    std::size_t length = 0;
    // Repeated headers pass when they agree: "5" and "5" give 5, "5" and "6" are refused. The
    // whole text must be digits, so "5, 5" in one header, "+5" and "5x" are refused as well, and
    // so is a number too large for size_t.
    for (const std::string& text : lengths) {
        std::size_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
            return stop(badRequest("The Content-Length is not a number."));
        }
        if (&text != &lengths.front() && value != length) {
            return stop(badRequest("The request carries two different Content-Length values."));
        }
        length = value;
    }
    if (length > maxBodyBytes_) return stop(tooLarge());
    remaining_ = length;
    // Without body bytes to wait for, the Body stage would never see its countdown reach zero, so
    // the request ends here.
    if (length == 0) {
        endRequest();
    } else {
        stage_ = Stage::Body;
    }
    return std::nullopt;
}

std::optional<FramingRefusal> RequestFramer::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        if (stage_ == Stage::Stopped) return std::nullopt;
        if (stage_ == Stage::Idle) {
            // Blank lines between requests are allowed before a request line.
            if (bytes.front() == '\r' || bytes.front() == '\n') {
                bytes.remove_prefix(1);
                continue;
            }
            stage_ = Stage::Header;
            // Reset at the start of the next request and not in endRequest(), so requestBytes()
            // still tells the size of a request that has just ended.
            requestBytes_ = 0;
        }
        switch (stage_) {
            case Stage::Header:
            case Stage::ChunkSize:
            case Stage::Trailer: {
                const std::size_t newline = bytes.find('\n');
                const std::size_t take =
                    newline == std::string_view::npos ? bytes.size() : newline + 1;
                line_.append(bytes.substr(0, take));
                requestBytes_ += take;
                bytes.remove_prefix(take);
                // The limit also holds for chunk-size and trailer lines, as they collect in line_
                // too. It is tested before the newline, so a line that never ends is refused as
                // soon as it grows past the limit.
                if (line_.size() > MAX_HEADER_BYTES) {
                    return stop({431, "invalid_request", "The request's header is too large."});
                }
                // All bytes are used up here; the partial line stays in line_ and the next feed()
                // goes on with it.
                if (newline == std::string_view::npos) break;
                if (stage_ == Stage::Header) {
                    const bool ended =
                        line_.size() >= 2 && (line_.ends_with("\n\n") || line_.ends_with("\n\r\n"));
                    if (ended) {
                        if (auto refusal = headerComplete()) return refusal;
                    }
                } else if (stage_ == Stage::ChunkSize) {
                    std::string_view size = trimmedView(line_);
                    // A chunk extension is dropped: "1a;name=x" leaves "1a", which is 26 bytes.
                    size = size.substr(0, size.find(';'));
                    std::size_t value = 0;
                    const auto [end, error] =
                        std::from_chars(size.data(), size.data() + size.size(), value, 16);
                    if (size.empty() || error != std::errc() || end != size.data() + size.size()) {
                        return stop(badRequest("A chunk size is not a hexadecimal number."));
                    }
                    line_.clear();
                    // Compares with the room left instead of adding first, since a huge chunk size
                    // could overflow the sum. With a limit of 100 and 60 bytes taken, 40 passes
                    // and 41 is refused.
                    if (value > maxBodyBytes_ - std::min(maxBodyBytes_, bodyBytes_)) {
                        return stop(tooLarge());
                    }
                    bodyBytes_ += value;
                    remaining_ = value;
                    // A chunk of size zero marks the end of the body, not an empty chunk.
                    stage_ = value == 0 ? Stage::Trailer : Stage::ChunkData;
                } else {
                    // The trailer section: only its empty end line is understood.
                    if (trimmedView(line_).empty()) {
                        endRequest();
                    } else {
                        return stop({501, "not_implemented",
                                     "Trailers after a chunked body are not supported."});
                    }
                }
                break;
            }
            case Stage::Body:
            case Stage::ChunkData: {
                // Takes no more than the body still needs, so bytes of a following request stay in
                // the loop and are read as its header.
                const std::size_t take = std::min(remaining_, bytes.size());
                remaining_ -= take;
                requestBytes_ += take;
                bytes.remove_prefix(take);
                if (remaining_ == 0) {
                    if (stage_ == Stage::Body) {
                        endRequest();
                    } else {
                        stage_ = Stage::ChunkDataEnd;
                    }
                }
                break;
            }
            case Stage::ChunkDataEnd: {
                // The CRLF after a chunk's data.
                const char c = bytes.front();
                bytes.remove_prefix(1);
                ++requestBytes_;
                // The next size line starts after the LF; a CR is stepped over. Any other byte
                // means the data ran on past the announced size.
                if (c == '\n') {
                    stage_ = Stage::ChunkSize;
                } else if (c != '\r') {
                    return stop(badRequest("A chunk is longer than its size says."));
                }
                break;
            }
            case Stage::Idle:
            case Stage::Stopped:
                break;
        }
    }
    return std::nullopt;
}

}  // namespace voltaro::backend
