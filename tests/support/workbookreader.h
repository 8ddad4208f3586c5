#pragma once

#include <QJsonObject>
#include <QString>

// Reads an .xlsx file back the way another program sees it, through Debian's python3 with
// openpyxl: {"title": document title, "sheets": count, "cells": {"a1": [kind, value, number
// format], ...}} for every filled cell of the first sheet; kind is "text", "number" or "date"
// (a date's value as "yyyy-MM-dd HH:mm:ss"). Empty when the file cannot be read.
QJsonObject readWorkbook(const QString& path);
