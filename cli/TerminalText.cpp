#include "cli/TerminalText.h"

#include "support/Utf8.h"

namespace cli {
namespace {

constexpr char Hex[] = "0123456789abcdef";

void escapeByte(std::string& out, unsigned char byte)
{
    out += "\\x";
    out += Hex[byte >> 4];
    out += Hex[byte & 15];
}

// Whether a complete sequence is a character a terminal shows: well
// formed, and no C1 control (U+0080-U+009F).
bool showable(std::string_view sequence)
{
    const auto character = utf8::characterAt(sequence, 0);
    return character && character->length == sequence.size() && !(character->code >= 0x80 && character->code <= 0x9F);
}

// Escapes a text byte by byte; an unfinished sequence waits in `pending`.
class Escaper {
public:
    explicit Escaper(std::string& pending) : pending_(pending) {}

    // Appends to `out` what `byte` completes.
    void take(unsigned char byte, std::string& out)
    {
        if (!pending_.empty()) {
            if ((byte & 0xC0) == 0x80) {
                pending_ += static_cast<char>(byte);
                if (pending_.size() == utf8::sequenceLength(static_cast<unsigned char>(pending_[0]))) {
                    if (showable(pending_))
                        out += pending_;
                    else
                        finish(out);
                    pending_.clear();
                }
                return;
            }
            finish(out);
        }
        if (byte == '\n' || byte == '\t' || (byte >= 0x20 && byte < 0x7F))
            out += static_cast<char>(byte);
        else if (byte >= 0x80 && utf8::sequenceLength(byte) > 0)
            pending_ = static_cast<char>(byte);
        else
            escapeByte(out, byte);
    }
    // Escapes an unfinished sequence.
    void finish(std::string& out)
    {
        for (char c : pending_)
            escapeByte(out, static_cast<unsigned char>(c));
        pending_.clear();
    }

private:
    std::string& pending_;
};

} // namespace

std::string terminalText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::string pending;
    Escaper escaper(pending);
    for (char c : text)
        escaper.take(static_cast<unsigned char>(c), out);
    escaper.finish(out);
    return out;
}

EscapedStream::EscapedStream(std::ostream& target) : std::ostream(nullptr), buffer_(target.rdbuf())
{
    rdbuf(&buffer_);
}

EscapedStream::~EscapedStream() { buffer_.finish(); }

bool EscapedStream::Buffer::put(std::string_view text)
{
    if (!failed_ && !text.empty() && target_->sputn(text.data(), static_cast<std::streamsize>(text.size()))
                                         != static_cast<std::streamsize>(text.size()))
        failed_ = true;
    return !failed_;
}

bool EscapedStream::Buffer::take(unsigned char byte)
{
    std::string out;
    Escaper(pending_).take(byte, out);
    return put(out);
}

void EscapedStream::Buffer::finish()
{
    std::string out;
    Escaper(pending_).finish(out);
    put(out);
    target_->pubsync();
}

EscapedStream::Buffer::int_type EscapedStream::Buffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    return take(static_cast<unsigned char>(traits_type::to_char_type(c))) ? c : traits_type::eof();
}

std::streamsize EscapedStream::Buffer::xsputn(const char* text, std::streamsize count)
{
    Escaper escaper(pending_);
    std::string out;
    out.reserve(static_cast<std::size_t>(count));
    for (std::streamsize i = 0; i < count; ++i)
        escaper.take(static_cast<unsigned char>(text[i]), out);
    return put(out) ? count : 0;
}

int EscapedStream::Buffer::sync() { return failed_ ? -1 : target_->pubsync(); }

} // namespace cli
