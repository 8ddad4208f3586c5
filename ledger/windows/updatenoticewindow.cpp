/*
 * Builds a fixed one-label notice; onCreated is an empty hook called last in the constructor.
 */
#include "updatenoticewindow.h"

#include "screenfit.h"

#include <QLabel>
#include <QVBoxLayout>

UpdateNoticeWindow::UpdateNoticeWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("软件更新"));
    m_notice = new QLabel(QStringLiteral("提示：Tavrelbook软件当前版本为(最新版本)"), this);
    m_notice->setObjectName(QStringLiteral("标签1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(m_notice);
    // Design size, grown to what the padded label needs, then fitted on screen.
    resize(QSize(300, 100).expandedTo(sizeHint()));
    fitOnScreen(this);
    onCreated();
}

void UpdateNoticeWindow::onCreated()
{
}
