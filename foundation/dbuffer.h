// DBuffer: a growable text buffer over the base library's sbuf, in which the POP3 client
// collects multi-line replies and the MIME and compose code collect message data. It owns
// its sbuf from construction to destruction; it is not copied.
#pragma once

#include "baselib/sbuf.h"
#include "platform/vcl/ansistring.h"

class DBuffer {
  public:
    // An empty buffer with a reserve and growth step of 1,000 bytes.
    DBuffer();
    ~DBuffer();
    DBuffer(const DBuffer&) = delete;
    DBuffer& operator=(const DBuffer&) = delete;

    // Frees the buffer and starts a new one, so the reserve falls back to 1,000 bytes.
    void Clear();
    // Appends the text's bytes up to its first zero byte.
    void Add(AnsiString text);
    // A copy of everything added since the construction or the last Clear(); the buffer
    // keeps its contents.
    AnsiString Get() const;

  private:
    sbuf* buffer_;
};
