#pragma once
// The look and language shared by both programs: Fusion with one calm palette,
// a CJK font, the Chinese locale as the default (dates, calendars), Qt's own
// buttons and dialogs in Chinese, and the icons drawn at run time.

#include <QColor>
#include <QIcon>
#include <QString>

class QApplication;

void ApplyAppearance(QApplication& app);

// The program's window icon.
QIcon AppIcon();
// A command icon: a rounded tile in the given colour with one character on it.
QIcon GlyphIcon(const QString& glyph, const QColor& colour);
