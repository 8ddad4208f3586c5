#include "modal.h"

#include <QDialog>

namespace {

std::function<int(QDialog*)>& testRunner()
{
    static std::function<int(QDialog*)> runner;
    return runner;
}

} // namespace

namespace Modal {

int exec(QDialog* dialog, QWidget* modalTo)
{
    if (modalTo) {
        // Still a top-level window of its own, only blocking the one that opened it.
        dialog->setParent(modalTo, dialog->windowFlags() | Qt::Dialog);
        dialog->setWindowModality(Qt::WindowModal);
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
    }
    if (testRunner())
        return testRunner()(dialog);
    return dialog->exec();
}

void setRunnerForTests(std::function<int(QDialog*)> runner)
{
    testRunner() = std::move(runner);
}

} // namespace Modal
