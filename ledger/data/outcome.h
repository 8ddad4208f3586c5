#pragma once

#include <QString>
#include <utility>

// The result of a fallible platform operation: success, or failure with a reason for the caller
// (never shown to the user as is; the windows show their own fixed texts).
struct Outcome
{
    bool ok = false;
    QString error;

    static Outcome success() { return {true, {}}; }
    static Outcome failure(QString reason) { return {false, std::move(reason)}; }
    explicit operator bool() const { return ok; }
};
