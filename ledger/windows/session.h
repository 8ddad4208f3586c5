#pragma once

#include <QString>

// Texts that live for the whole run. Both start empty and are released at the program's end.

// 用户名 of the last 用户表 row a login found by the typed name: from a successful login on, the
// logged-in user, whose password the password window changes.
extern QString loginUserName;
// 密码 of that row as stored, plain or hashed. Only the login compares with it.
extern QString loginStoredPassword;

// Called once the message loop has ended.
void releaseSessionTexts();
