// DBuffer over sbuf (see dbuffer.h).
#include "foundation/dbuffer.h"

#include "runtime/trace.h"

// Keeps one sbuf behind buffer_, which appends extend and reads copy out.
DBuffer::DBuffer() : buffer_(sbuf_new()) {
    QM_TRACE();
}

DBuffer::~DBuffer() {
    QM_TRACE();
    sbuf_free(buffer_);
}

void DBuffer::Clear() {
    QM_TRACE();
    sbuf_free(buffer_);
    // Without this reassignment the destructor would free the old sbuf again.
    buffer_ = sbuf_new();
}

void DBuffer::Add(AnsiString text) {
    QM_TRACE();
    sbuf_add(buffer_, text.c_str());
}

AnsiString DBuffer::Get() const {
    QM_TRACE();
    // The stored length sets the copy's size.
    return AnsiString(sbuf_text(buffer_), buffer_->length);
}
