/*
 * Defines the two session texts and empties both on release.
 */
#include "session.h"

QString loginUserName;
QString loginStoredPassword;

void releaseSessionTexts()
{
    loginUserName.clear();
    loginStoredPassword.clear();
}
