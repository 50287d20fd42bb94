#pragma once

#include "base/core/String.h"

#include <cstdint>
#include <vector>

namespace base::core {

// One question to the user: shown by the message-dialog program ($MESSAGE_DIALOG_COMMAND, else
// "gxmessage"), which exits with 101 + the index of the pressed button; when that fails, asked as
// a numbered menu on the standard streams.
class MessageDialog {
public:
    MessageDialog();

    void setTitle(String const& title) { mTitle = title; }
    void setMessage(String const& message) { mMessage = message; }
    void setSize(int width, int height);
    void addButton(String const& label, int code);
    void setDefaultButton(int code);

    // Blocks until the user answers; returns the chosen button's code. At the end of standard input
    // the console menu stops asking and takes the default button, else the first.
    int show();

    // Whether a console question has met the end of standard input; nobody is left to ask.
    static bool hasConsoleInputEnded();

private:
    std::vector<String> buildArguments(String const& command) const;
    int askOnConsole();
    int defaultOrFirstCode() const;

    String mTitle;
    String mMessage;
    std::vector<String> mButtonLabels;
    std::vector<int32_t> mButtonCodes;
    int32_t mWidth;
    int32_t mHeight;
    bool mHasDefaultButton;
    int32_t mDefaultButtonCode;
};

}  // namespace base::core
