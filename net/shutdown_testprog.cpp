// A helper program for the channel tests: once the program is terminating, socket notices
// are dropped. Marking the run as terminating cannot be undone, so this runs as a process of
// its own.
//   shutdown_testprog <port> control|terminating
// Connects to a POP3 server on 127.0.0.1:<port>, reads its greeting, then (with
// "terminating") marks the run as terminating and asks for a reply and the end of the
// connection ("user" and "QUIT"). Exit codes:
//   0  control: the reply and the close arrived as events; terminating: no event arrived,
//      and the reply is still waiting unread in the socket (its notice was dropped)
//   2  bad arguments      3  no connection or greeting
//   4  terminating: an event arrived      5  terminating: no reply waiting in the socket
//   6  control: the reply or the close did not arrive
#include "net/tcplib.h"
#include "net/tcplib_testing.h"
#include "net/tcptest_testing.h"
#include "platform/win/winsock.h"
#include "runtime/framestate.h"

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int port = std::atoi(argv[1]);
    const bool terminating = std::strcmp(argv[2], "terminating") == 0;
    if (!terminating && std::strcmp(argv[2], "control") != 0) return 2;

    TcpRecorder recorder;
    const int channel = tcp_new(recorder.Handler(), 1, 0);
    if (channel < 1 || tcp_open(channel, "127.0.0.1", port) != 1) return 3;
    if (!PumpUntil([&] { return recorder.Received().find("\r\n") != std::string::npos; }) ||
        recorder.Count(T_CLOSE) > 0)
        return 3;
    recorder.events.clear();

    if (terminating) SetTerminatingNow();
    char request[] = "user alice\r\nQUIT\r\n";
    if (tcp_write(channel, request, static_cast<int>(std::strlen(request))) !=
        static_cast<int>(std::strlen(request)))
        return 3;

    if (!terminating) {
        const bool done = PumpUntil([&] { return recorder.Count(T_CLOSE) > 0; });
        return done && recorder.Received().rfind("+OK", 0) == 0 ? 0 : 6;
    }
    PumpFor(std::chrono::milliseconds(700));
    if (!recorder.events.empty()) return 4;
    char reply[64] = "";
    const int n = qm::winsock::recv(static_cast<SOCKET>(tcp_socket_for_tests(channel)), reply,
                                    static_cast<int>(sizeof reply) - 1, 0);
    if (n < 3 || std::strncmp(reply, "+OK", 3) != 0) return 5;
    return 0;
}
