// A strict syntax check of one JSON document (RFC 8259), for the tool's
// --json output: the tests need to know it parses, not what a parser
// would build.
#ifndef QPI_JSON_CHECK_H
#define QPI_JSON_CHECK_H

#include <cctype>
#include <cstring>
#include <string>

namespace qpitest {

class JsonCheck {
  public:
    static bool Valid(const std::string &text)
    {
        JsonCheck c(text);
        c.Blank();
        if (!c.Value(0))
            return false;
        c.Blank();
        return c.pos_ == text.size();
    }

  private:
    explicit JsonCheck(const std::string &t) : t_(t) {}
    bool More() const { return pos_ < t_.size(); }
    char Peek() const { return More() ? t_[pos_] : '\0'; }
    void Blank()
    {
        while (More() && std::strchr(" \t\r\n", t_[pos_]) != nullptr)
            pos_++;
    }
    bool Eat(char c)
    {
        Blank();
        if (Peek() != c)
            return false;
        pos_++;
        return true;
    }
    bool Word(const char *w)
    {
        size_t n = std::strlen(w);
        if (t_.compare(pos_, n, w) != 0)
            return false;
        pos_ += n;
        return true;
    }
    bool String()
    {
        if (Peek() != '"')
            return false;
        pos_++;
        while (More()) {
            unsigned char c = static_cast<unsigned char>(t_[pos_++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;
            if (c == '\\') {
                char e = Peek();
                pos_++;
                if (e == 'u') {
                    for (int i = 0; i < 4; i++, pos_++)
                        if (!std::isxdigit(static_cast<unsigned char>(Peek())))
                            return false;
                } else if (std::strchr("\"\\/bfnrt", e) == nullptr || !e) {
                    return false;
                }
            }
        }
        return false;
    }
    bool Number()
    {
        size_t start = pos_;
        if (Peek() == '-')
            pos_++;
        if (!std::isdigit(static_cast<unsigned char>(Peek())))
            return false;
        if (Peek() == '0')
            pos_++;
        else
            while (std::isdigit(static_cast<unsigned char>(Peek())))
                pos_++;
        return pos_ > start;
    }
    bool Value(int depth)
    {
        if (depth > 64)
            return false;
        Blank();
        char c = Peek();
        if (c == '{') {
            pos_++;
            if (Eat('}'))
                return true;
            do {
                Blank();
                if (!String() || !Eat(':') || !Value(depth + 1))
                    return false;
            } while (Eat(','));
            return Eat('}');
        }
        if (c == '[') {
            pos_++;
            if (Eat(']'))
                return true;
            do {
                if (!Value(depth + 1))
                    return false;
            } while (Eat(','));
            return Eat(']');
        }
        if (c == '"')
            return String();
        if (c == 't')
            return Word("true");
        if (c == 'f')
            return Word("false");
        if (c == 'n')
            return Word("null");
        return Number();
    }

    const std::string &t_;
    size_t pos_ = 0;
};

} // namespace qpitest

#endif
