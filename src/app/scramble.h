#pragma once
#include <QByteArray>
#include <QString>

// The protected form in which the program keeps passwords in its own files:
// random padding on both sides, then a character-pair substitution that is its
// own inverse. It hides a password from a casual look; it is not encryption.
// The pair table never produces a double quote, a blank, a backslash or a
// line break, so a scrambled text stands unquoted in settings and scripts.

// Substitutes every character found in the pair table; same length. Stops at
// the first zero byte.
QByteArray ApplyPairScramble(const QByteArray &text);
QString ApplyPairScramble(const QString &text);

// `padLength` random characters of "0-9A-Za-y" on each side, then substituted.
QString ScrambleText(const QString &password, int padLength = 8);
// Strips the padding and substitutes back; too short a text gives "".
QString UnscrambleText(const QString &scrambled, int padLength = 8);
