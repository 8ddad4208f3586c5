#pragma once

#include "localdatetime.h"

#include <QDate>
#include <QTime>

// A wall-clock moment, written the short way tests need it.
inline LocalDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return LocalDateTime::fromDate(QDate(y, m, d), QTime(h, min, s));
}
