// A headless Chromium driven over its debugging pipe, for the test of the
// map's page in a real browser: open a page at a given viewport size, wait
// until the page says it has drawn, evaluate script, take a screenshot.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class Browser {
public:
    Browser() = default;
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;
    ~Browser();

    // The path of `chromium` (or `chromium-browser`) on PATH, or "".
    static std::string Find();

    // Starts the browser with a new empty profile in `profile`; false with
    // the reason in error().
    bool Start(const std::string& program, const std::string& profile);
    // Opens `url` in a page of `width` by `height` pixels.
    bool Open(const std::string& url, int width, int height);
    // The value of a script expression that gives a string.
    bool Evaluate(const std::string& expression, std::string& value);
    // Asks `expression` again and again until it gives "1", `tries` times.
    bool WaitFor(const std::string& expression, int tries);
    // A click of the left button at a CSS pixel of the page, as a mouse gives it.
    bool Click(double x, double y);
    // The page as the browser shows it, a PNG file's bytes.
    bool Screenshot(std::vector<uint8_t>& png);
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    int nextId_ = 1;
    std::string session_;
    std::string pending_;               // bytes read past the last message
    std::string error_;
    std::string log_;                   // where the browser's own messages go

    bool Call(const std::string& method, const std::string& params, std::string& reply, bool inSession = true);
    bool Receive(int id, std::string& reply);
    bool Fail(const std::string& why);
};

// A JSON string value in `json` behind `"key":`, unescaped; "" when absent.
std::string JsonString(const std::string& json, const std::string& key);

// The pixels of a PNG as rows of red, green and blue bytes, decoded by
// ImageMagick's convert; false when it cannot.
bool DecodePng(const std::vector<uint8_t>& png, const std::string& scratch, int& width, int& height,
               std::vector<uint8_t>& rgb);
