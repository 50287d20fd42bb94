/*
 * Shows a message with buttons by running an external dialog program (the MESSAGE_DIALOG_COMMAND
 * setting, or gxmessage when that is empty). The program's exit status is mapped back to a button
 * code. If it cannot be run or returns an unknown status, the dialog asks on the console instead.
 * Labels and codes are kept in parallel vectors filled by addButton, so index i of each belongs to
 * the same button. Console reads record, in a shared flag, once standard input has ended.
 */
#include "base/core/MessageDialog.h"

#include "base/core/Environment.h"
#include "base/core/IOException.h"
#include "base/core/InputStream.h"
#include "base/core/NumberFormatException.h"
#include "base/core/OutputStream.h"
#include "base/core/ProcessException.h"
#include "base/core/ProcessExecution.h"
#include "base/core/StandardStreams.h"
#include "base/core/StringBuilder.h"
#include "base/core/TextDecodingException.h"
#include "SystemText.h"

#include <atomic>
#include <string>

namespace base::core {

namespace {

// The first button's exit status: with three buttons, statuses 101, 102 and 103 select indices 0,
// 1 and 2.
constexpr int FIRST_BUTTON_STATUS = 101;

// Set when any console read meets end of input or a read error, and never cleared.
// hasConsoleInputEnded reads it.
std::atomic<bool> consoleInputEnded{false};

struct ConsoleLine {
    std::string bytes;
    bool endOfInput;
};

// One line of standard input without its line feed. Unlike readLine this tells an empty line from
// the end of the input; a read error counts as the end.
ConsoleLine readConsoleLine() {
    InputStream* const in = getIn();
    ConsoleLine line{std::string(), false};
    try {
        for (;;) {
            unsigned char byte = 0;
            // One byte per read, so nothing past the line feed is consumed from standard input.
            if (in->readBytes(&byte, 1) == 0) {
                line.endOfInput = true;
                break;
            }
            // A zero byte ends the line as a line feed does, but does not mark end of input. A
            // carriage return stays in the bytes.
            if (byte == '\n' || byte == 0)
                break;
            line.bytes.push_back(static_cast<char>(byte));
        }
    } catch (IOException const&) {
        line.endOfInput = true;
    }
    if (line.endOfInput)
        consoleInputEnded = true;
    return line;
}

String joinLabels(std::vector<String> const& labels) {
    StringBuilder joined;
    for (size_t i = 0; i < labels.size(); ++i) {
        if (i > 0)
            joined.append(Char(','));
        joined.append(labels[i]);
    }
    return String(joined);
}

}  // namespace

MessageDialog::MessageDialog() : mWidth(400), mHeight(300), mHasDefaultButton(false), mDefaultButtonCode(0) {}

void MessageDialog::setSize(int width, int height) {
    mWidth = width;
    mHeight = height;
}

void MessageDialog::addButton(String const& label, int code) {
    mButtonLabels.push_back(label);
    mButtonCodes.push_back(code);
}

void MessageDialog::setDefaultButton(int code) {
    mDefaultButtonCode = code;
    mHasDefaultButton = true;
}

bool MessageDialog::hasConsoleInputEnded() { return consoleInputEnded; }

int MessageDialog::show() {
    String command = getSettingEnvVar("MESSAGE_DIALOG_COMMAND", nullptr);
    if (command.getLength() == 0)
        command = String("gxmessage");
    try {
        int const status = execAndWait(buildArguments(command));
        // With two buttons, status 102 returns the second button's code. Status 100 or 103 is
        // reported as a bad exit code, and control falls through to the console.
        if (status >= FIRST_BUTTON_STATUS && static_cast<size_t>(status - FIRST_BUTTON_STATUS) < mButtonCodes.size())
            return mButtonCodes[status - FIRST_BUTTON_STATUS];
        getError()->writeLine(StringBuilder() + command + " returned a bad exit code");
    } catch (ProcessException const& e) {
        getError()->writeLine(StringBuilder() + "Error invoking " + command + ": " + e.getMessage());
    } catch (IOException const& e) {
        getError()->writeLine(StringBuilder() + "Error invoking " + command + ": " + e.getMessage());
    }
    return askOnConsole();
}

std::vector<String> MessageDialog::buildArguments(String const& command) const {
    // The geometry argument is width "x" height, "400x300" by default.
    std::vector<String> args{command, String("-geometry"), String(StringBuilder() + mWidth + "x" + mHeight)};
    if (!mTitle.isEmpty()) {
        String const shown = mTitle.getLength() == 0 ? String("Debug Message Dialog") : mTitle;
        args.push_back(String("-title"));
        args.push_back(String(StringBuilder() + shown + " (pid = " + getProcessId() + ")"));
    }
    args.push_back(String("-buttons"));
    args.push_back(joinLabels(mButtonLabels));
    // The default label is looked up by code. A code that no button has falls back to the first
    // label.
    if (mHasDefaultButton && !mButtonLabels.empty()) {
        size_t index = 0;
        while (index < mButtonCodes.size() && mButtonCodes[index] != mDefaultButtonCode)
            ++index;
        args.push_back(String("-default"));
        args.push_back(mButtonLabels[index < mButtonCodes.size() ? index : 0]);
    }
    // The message is always the last argument.
    args.push_back(mMessage);
    return args;
}

// Used when nobody can answer any more: the default button's code if one was set, else the first
// button's code, else 0.
int MessageDialog::defaultOrFirstCode() const {
    if (mHasDefaultButton)
        return mDefaultButtonCode;
    return mButtonCodes.empty() ? 0 : mButtonCodes.front();
}

int MessageDialog::askOnConsole() {
    OutputStream* const out = getOut();
    if (!mTitle.isEmpty()) {
        out->writeString(mTitle);
        out->writeString("\n\n");
    }
    out->writeLine(mMessage);
    // With no button or one button there is nothing to choose. Any line, or end of input, returns
    // the first code, or 0 without buttons.
    if (mButtonCodes.size() < 2) {
        out->writeLine("Press enter to continue");
        out->flush();
        readConsoleLine();
        return mButtonCodes.empty() ? 0 : mButtonCodes.front();
    }
    for (;;) {
        for (size_t i = 0; i < mButtonLabels.size(); ++i)
            out->writeLine(StringBuilder() + "    " + static_cast<int>(i + 1) + ": " + mButtonLabels[i]);
        out->flush();
        ConsoleLine const line = readConsoleLine();
        // On an empty line, end of input returns the default or first code. Otherwise a set
        // default is chosen, and without one the empty text is parsed like any other answer.
        if (line.bytes.empty()) {
            if (line.endOfInput)  // nobody is left to answer
                return defaultOrFirstCode();
            if (mHasDefaultButton)
                return mDefaultButtonCode;
        }
        try {
            // Choices are 1-based, so "2" returns mButtonCodes[1]. Out-of-range or unparsable
            // input prints a message and lists the buttons again.
            int const choice = String(line.bytes).asInt32(10);
            if (choice >= 1 && static_cast<size_t>(choice) <= mButtonCodes.size())
                return mButtonCodes[choice - 1];
            out->writeLine("Please enter a valid choice");
        } catch (NumberFormatException const& e) {
            out->writeLine(StringBuilder() + "Invalid choice: " + e.getMessage());
        } catch (TextDecodingException const& e) {
            out->writeLine(StringBuilder() + "Invalid choice: " + e.getMessage());
        }
    }
}

}  // namespace base::core
