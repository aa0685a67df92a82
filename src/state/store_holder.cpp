#include "state/store_holder.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <sstream>

namespace voltaro {

namespace {

std::string firstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string linkOf(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t size = ::readlink(path.c_str(), target, sizeof target);
    return size > 0 ? std::string(target, static_cast<std::size_t>(size)) : std::string();
}

// The machine's host name, or empty when it cannot be read.
std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string machineId() {
    std::string id = firstLineOf("/etc/machine-id");
    if (id.empty()) id = firstLineOf("/var/lib/dbus/machine-id");
    if (id.empty()) id = hostName();
    // Containers may share the machine's id while their process ids are their own.
    return id + " " + linkOf("/proc/self/ns/pid");
}

}  // namespace

std::optional<std::string> processStart(long long pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!in) return std::nullopt;
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The command name in parentheses may hold spaces and parentheses; fields follow the last.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // After the name: state is field 3, the start time field 22.
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 3 && field == "Z") return std::nullopt;  // ended, not yet reaped
        if (index == 22) return field;
    }
    return std::nullopt;
}

StoreHolder thisProcess(std::string socket, long long nowMs) {
    StoreHolder me;
    me.machine = machineId();
    me.boot = firstLineOf("/proc/sys/kernel/random/boot_id");
    me.hostName = hostName();
    me.pid = ::getpid();
    me.started = processStart(me.pid).value_or("");
    me.socket = std::move(socket);
    me.seenMs = nowMs;
    return me;
}

bool holderIsGone(const StoreHolder& other, const StoreHolder& me, long long nowMs) {
    if (other.machine == me.machine) {
        if (other.boot != me.boot) return true;
        const auto started = processStart(other.pid);
        return !started || *started != other.started;
    }
    return nowMs - other.seenMs > HOLDER_SILENT_MS;
}

std::string describeHolder(const StoreHolder& holder) {
    return "process " + std::to_string(holder.pid) + " on " +
           (holder.hostName.empty() ? std::string("another machine") : holder.hostName);
}

bool sameProcess(const StoreHolder& a, const StoreHolder& b) {
    return a.machine == b.machine && a.boot == b.boot && a.pid == b.pid && a.started == b.started;
}

}  // namespace voltaro
