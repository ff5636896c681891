// The test server under Wine: fbserver-host on the host started it and runs this program;
// the environment names the server and the port where the host takes its requests
// (HostRequests.h). The private root is the host's, reached through drive Z:.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "FirebirdServer.h"
#include "HostRequests.h"

namespace tarvo::test {
namespace {

// An empty variable counts as missing, so a test program started by hand fails with this message
// rather than with a conversion error.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value)
    throw FirebirdServerError(std::string("no test server: ") + name +
                              " is not set (the Windows server tests run under fbserver-host)");
  return value;
}

// One request, on a connection of its own, and its answer's texts after "ok".
host::Message Ask(int port, const host::Message& request) {
  static std::once_flag started;
  // Winsock has to be started once before the first socket. If the start throws, call_once does
  // not count it as done and the next request tries again.
  std::call_once(started, [] {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw FirebirdServerError("WSAStartup failed");
  });
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) throw FirebirdServerError("no socket for the host's requests");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<u_short>(port));
  // Closes the socket before throwing, as no destructor does it. It never returns, so the code
  // after a call to it runs only on success.
  const auto fail = [s](const std::string& what) {
    ::closesocket(s);
    throw FirebirdServerError(what);
  };
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    fail("fbserver-host does not answer on port " + std::to_string(port));
  const std::string bytes = host::Encode(request);
  // send may take only part of the bytes; the loop goes on from where it stopped until all are
  // sent.
  for (std::size_t done = 0; done < bytes.size();) {
    const int n = ::send(s, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
    if (n <= 0) fail("the request to fbserver-host was not sent");
    done += static_cast<std::size_t>(n);
  }
  // Decode asks for a number of bytes and gets all of them or false. recv may give fewer, so the
  // reader loops: of 10 wanted, 4 may come first and 6 next. A closed connection or an error ends
  // it with false.
  const auto answer = host::Decode([s](char* buffer, std::size_t n) {
    while (n > 0) {
      const int got = ::recv(s, buffer, static_cast<int>(n), 0);
      if (got <= 0) return false;
      buffer += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  });
  ::closesocket(s);
  if (!answer || answer->empty()) throw FirebirdServerError("no answer from fbserver-host to " + request.at(0));
  // The first text is the status. With any other than "ok", the second text, if there is one,
  // becomes the exception's message.
  if (answer->front() != "ok")
    throw FirebirdServerError(answer->size() > 1 ? answer->at(1) : "fbserver-host refused " + request.at(0));
  // The status is dropped: {"ok", "1"} comes back as {"1"}, and a bare {"ok"} as an empty message.
  // Callers that read a text use at(), which throws if it is not there.
  return host::Message(answer->begin() + 1, answer->end());
}

}  // namespace

// The flag has no effect here, since the server is already running when this program starts. pid_
// is not set either, so Pid() stays -1.
FirebirdServer::FirebirdServer(bool) {
  hostPort_ = std::stoi(Variable(host::kHostPortVariable));
  port_ = std::stoi(Variable(host::kServerPortVariable));
  // A root of /tmp/r becomes Z:/tmp/r, which this program can open. Paths from NewDatabasePath
  // begin with it and so carry the drive too.
  root_ = "Z:" + Variable(host::kRootVariable);
  password_ = Variable(host::kPasswordVariable);
}

// The host stops its server and removes the root when this program ends.
FirebirdServer::~FirebirdServer() = default;

std::string FirebirdServer::ServerPath(const std::string& path) const { return host::HostPath(path); }

bool FirebirdServer::Running() const { return Ask(hostPort_, {"running"}).at(0) == "1"; }

std::string FirebirdServer::CreateDatabase(const std::string& path) {
  Ask(hostPort_, {"create", path});
  return path;
}

std::string FirebirdServer::Isql(const std::string& databasePath, const std::string& script) const {
  return Ask(hostPort_, {"isql", databasePath, script}).at(0);
}

void FirebirdServer::Restore(const std::string& backupFile, const std::string& databasePath) const {
  Ask(hostPort_, {"restore", backupFile, databasePath});
}

int FirebirdServer::InterruptProgram(const std::string& programPath) const {
  return std::stoi(Ask(hostPort_, {"interrupt", programPath}).at(0));
}

// Sends the program and its arguments as separate texts, so no quoting is needed. The status is
// handed on unchecked; the caller has to look at it.
FirebirdServer::HostRun FirebirdServer::RunOnHost(const std::vector<std::string>& programAndArguments) const {
  host::Message request{"run"};
  request.insert(request.end(), programAndArguments.begin(), programAndArguments.end());
  const host::Message answer = Ask(hostPort_, request);
  return {std::stoi(answer.at(0)), answer.at(1)};
}

void FirebirdServer::Screenshot(const std::string& display, const std::string& file, int x, int y, int width,
                                int height) const {
  Ask(hostPort_, {"screenshot", display, file, std::to_string(x), std::to_string(y), std::to_string(width),
                  std::to_string(height)});
}

// These five keep no state here: each sends its request and returns once the host has answered, or
// throws if it refuses.
void FirebirdServer::Kill() { Ask(hostPort_, {"kill"}); }
void FirebirdServer::Stop() { Ask(hostPort_, {"stop"}); }
void FirebirdServer::Restart() { Ask(hostPort_, {"restart"}); }
void FirebirdServer::Pause() { Ask(hostPort_, {"pause"}); }
void FirebirdServer::Resume() { Ask(hostPort_, {"resume"}); }

}  // namespace tarvo::test
