/*
 * Answers each option query straight from a public member, so a caller sets a field and the next
 * call sees it. The photo list is the one value the class changes itself, when RandomImages
 * reorders it.
 */
#pragma once
// A widget-free ShowOptions: the photo list and the options as plain values.
// Tests and headless tools use it in place of the control window.
#include "effects/framework/PhotoShuffle.h"
#include "effects/framework/ShowOptions.h"

#include <QStringList>

namespace orb {

class PlainShowOptions : public ShowOptions {
public:
    QStringList photos;
    bool fileName = true, fileDateTime = true, dateTaken = false, roundCorners = true, sheetZoom = true;
    QString logoText = QStringLiteral("Big Logo\nText\n");
    TAlphaColor startColor = TAlphaColors::Royalblue, endColor = TAlphaColors::Turquoise;
    int shuffles = 0;

    int PhotoCount() const override { return int(photos.size()); }
    // An index outside the list, such as -1 or 3 in a list of three, gives an empty string instead
    // of reaching at().
    QString PhotoAt(int i) const override { return i >= 0 && i < photos.size() ? photos.at(i) : QString(); }
    void RandomImages() override
    {
        ++shuffles;
        // The order holds indices into the present list, so the new list is built aside and
        // replaces it only after the loop.
        const std::vector<int> order = RandomImagesOrder(int(photos.size()));
        QStringList next;
        next.reserve(photos.size());
        for (int i : order)
            next.append(photos.at(i));
        photos = next;
    }
    bool FileNameCaption() const override { return fileName; }
    bool FileDateTimeCaption() const override { return fileDateTime; }
    bool DateTakenCaption() const override { return dateTaken; }
    bool RoundCorners() const override { return roundCorners; }
    bool SheetZoom() const override { return sheetZoom; }
    QString LogoText() const override { return logoText; }
    TAlphaColor StartColor() const override { return startColor; }
    TAlphaColor EndColor() const override { return endColor; }
};

} // namespace orb
