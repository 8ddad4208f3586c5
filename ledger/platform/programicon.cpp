#include "programicon.h"

#include <QApplication>
#include <QIcon>

void useProgramIcon()
{
    // A vector image, drawn sharp at every size a desktop asks for.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/tavrelbook.svg")));
}
