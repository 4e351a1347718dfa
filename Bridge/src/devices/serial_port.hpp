#pragma once
// Serial line functions. serial_port_write reads from the line and serial_port_read writes
// to it: the two names are kept as callers know them.

#include <sys/types.h>

#include <cstddef>

// Opens "/dev/" + name (or name when it already begins with "/dev/") for reading and
// writing, non-blocking, not as controlling terminal; -1 after a message on stderr.
int serial_port_open(const char* name);

// Raw 8N1 line at one of 9600, 115200, 230400, 460800, 921600 baud, left non-blocking so
// that reads return at once; fd, or -1 when the rate is not one of those or the line cannot
// be configured.
int serial_port_configure(int fd, int baud);

// Reads up to size bytes from the line (one read call).
ssize_t serial_port_write(int fd, char* buffer, int size);

// Writes length bytes to the line (one write call).
ssize_t serial_port_read(int fd, const char* data, int length);

int serial_port_close(int fd);

// Writes command, then collects the answer in 10 ms rounds until expected (when not empty)
// occurs in it or timeout_ms has passed; reply is always terminated. The number of bytes
// collected, 0 when reply_size is 0, -1 when the write fails.
int serial_send_then_recv(int fd, const char* command, const char* expected, char* reply,
                          size_t reply_size, int timeout_ms);
