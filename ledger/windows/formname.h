#pragma once

#include <QString>

// Controls carry their form names as object names, so routines and tests find them by name.
template <typename Control> Control* named(Control* control, const QString& formName)
{
    control->setObjectName(formName);
    return control;
}
