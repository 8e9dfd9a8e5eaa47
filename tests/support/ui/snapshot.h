#pragma once
#include <QString>
class QWidget;

// Renders a window into a PNG (offscreen platform included) for a look.
// Returns false when the file could not be written.
bool SaveWidgetPng(QWidget *widget, const QString &path);
