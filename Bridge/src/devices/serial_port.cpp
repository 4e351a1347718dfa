/*
 * Opens, configures and talks to a serial line through plain descriptor calls. A caller opens the
 * device, sets the line with serial_port_configure (the same fd or -1), then uses either the
 * single-call wrappers or serial_send_then_recv. That function flushes pending input, writes a
 * command and polls for the answer in fixed rounds. It forces O_NONBLOCK for its loop and restores
 * the flags it found once it has changed them.
 */
#include "serial_port.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Only these five rates map; 57600, for example, gives false and configure returns -1 before
// tcsetattr.
bool speed_of_baud(int baud, speed_t& speed)
{
    switch (baud) {
        case 9600:
            speed = B9600;
            return true;
        case 115200:
            speed = B115200;
            return true;
        case 230400:
            speed = B230400;
            return true;
        case 460800:
            speed = B460800;
            return true;
        case 921600:
            speed = B921600;
            return true;
        default:
            return false;
    }
}

}  // namespace

int serial_port_open(const char* name)
{
    std::string path = name;
    // compare also works on names shorter than five characters: "ttyUSB0" becomes "/dev/ttyUSB0",
    // while "/dev/ttyS1" is kept.
    if (path.compare(0, 5, "/dev/") != 0) {
        path = "/dev/" + path;
    }
    // O_NOCTTY keeps the line from becoming the process's controlling terminal; O_NONBLOCK keeps
    // open from waiting for the modem lines.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "Error opening %s: %s\n", path.c_str(), std::strerror(errno));
    }
    return fd;
}

int serial_port_configure(int fd, int baud)
{
    termios settings{};
    tcgetattr(fd, &settings);
    // Non-blocking, so that no read can wait: a device that ignores VMIN and VTIME 0 (a
    // pseudo-terminal master) would otherwise block its reader for ever.
    if (fcntl(fd, F_SETFL, O_NONBLOCK) < 0) {
        std::printf("fcntl failed\n");
    }
    if (isatty(STDIN_FILENO)) {
        std::printf("isatty success!\n");
    } else {
        std::printf("standard input is not a terminal device\n");
    }
    speed_t speed;
    if (!speed_of_baud(baud, speed)) {
        std::printf("port baud input error!\r\n");
        return -1;
    }
    // Rebuilt from zero, so nothing of the old settings survives: no echo, no canonical mode, VMIN
    // and VTIME 0. CS8 without parity or stop-bit flags gives 8N1, and CLOCAL ignores modem lines.
    settings = termios{};
    settings.c_iflag = IGNPAR;
    settings.c_cflag = CS8 | CREAD | CLOCAL;
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    // Input received under the old settings is discarded before the new ones apply.
    tcflush(fd, TCIFLUSH);
    if (tcsetattr(fd, TCSANOW, &settings) != 0) {
        std::fprintf(stderr, "Error configuring serial port: %s\n", std::strerror(errno));
        return -1;
    }
    return fd;
}

ssize_t serial_port_write(int fd, char* buffer, int size)
{
    return read(fd, buffer, static_cast<size_t>(size));
}

ssize_t serial_port_read(int fd, const char* data, int length)
{
    return write(fd, data, static_cast<size_t>(length));
}

int serial_port_close(int fd) { return close(fd); }

int serial_send_then_recv(int fd, const char* command, const char* expected, char* reply,
                          size_t reply_size, int timeout_ms)
{
    // No room for even the terminator, so the command is not sent either.
    if (reply_size == 0) {
        return 0;
    }
    const int saved_flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, saved_flags | O_NONBLOCK);
    // Stale input goes before the command is written, so a quick answer is never dropped.
    tcflush(fd, TCIFLUSH);
    if (write(fd, command, std::strlen(command)) < 0) {
        std::fprintf(stderr, "Error writing to serial port: %s\n", std::strerror(errno));
        fcntl(fd, F_SETFL, saved_flags);
        return -1;
    }
    // Terminated before the first read, so a silent line leaves "".
    reply[0] = '\0';
    size_t collected = 0;
    constexpr int round_ms = 10;
    // Time is counted in rounds, not measured: timeout_ms 100 gives ten reads, each followed by a
    // 10 ms sleep. A timeout of 0 or less reads nothing and returns 0.
    for (int spent_ms = 0; spent_ms < timeout_ms; spent_ms += round_ms) {
        // One byte is kept for the terminator; with reply_size 64 at most 63 bytes are kept, and a
        // full buffer asks for 0 bytes until the timeout.
        const ssize_t count = read(fd, reply + collected, reply_size - 1 - collected);
        if (count > 0) {
            collected += static_cast<size_t>(count);
            reply[collected] = '\0';
            // The whole collected text is searched, so a match split across two reads is found. A
            // null or empty expected always waits the full timeout.
            if (expected != nullptr && expected[0] != '\0' && std::strstr(reply, expected)) {
                break;
            }
        }
        usleep(round_ms * 1000);
    }
    fcntl(fd, F_SETFL, saved_flags);
    return static_cast<int>(collected);
}
