#include "import/importwidget.h"

ImportWidget::ImportWidget(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(tr("Import"));
    resize(900, 600);
}

ImportWidget::~ImportWidget() = default;
