// Text as the runner shows it: every control byte, and every byte that is
// not part of well-formed UTF-8, as "\xNN", so that a declared name, a
// library's message or an input cannot move the cursor, set the terminal's
// title or clear the screen. Line feeds and tabs stay.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace cli {

// `text` escaped as above, whole (an unfinished UTF-8 sequence at its end is escaped).
std::string terminalText(std::string_view text);

// A stream that escapes what is written to it and passes it on to
// `target`'s buffer at once, so that it keeps its place among what others
// write there unescaped (the live counters' carriage returns). A UTF-8
// sequence split over two writes is held until it is complete.
class EscapedStream : public std::ostream {
public:
    explicit EscapedStream(std::ostream& target);
    ~EscapedStream() override;

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(std::streambuf* target) : target_(target) {}
        void finish(); // escapes a sequence left unfinished

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int sync() override;

    private:
        bool put(std::string_view text);
        bool take(unsigned char byte);
        std::streambuf* target_;
        std::string pending_; // the start of a UTF-8 sequence
        bool failed_ = false;
    };
    Buffer buffer_;
};

} // namespace cli
