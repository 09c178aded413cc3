/*
 * Builds the settings of one numbered scene as a plain value. TemplateFor starts from the struct's
 * defaults, and a first switch overrides what that number needs, using animation lists prepared
 * before it. A second switch then picks the photo card. A number with no case, such as 1, comes
 * back with the defaults and its formNumber.
 */
#include "effects/framework/SceneTemplates.h"

namespace orb {

SceneTemplate TemplateFor(int n)
{
    using C = SceneTemplate::Child;
    SceneTemplate t;
    t.formNumber = n;
    const TPoint3D half{0.5f, 0.5f, 1};
    const std::vector<C> base = {{"FloatAnimation1", 0}, {"FloatHolder", 1}, {"FloatAnimation3", 99}};
    // A copy, so the two entries added here stay out of `base`, which window 3 uses with three.
    std::vector<C> withLines = base;
    withLines.push_back({"FloatAnimation4", 200});
    withLines.push_back({"FloatAnimation5", 300});
    const std::vector<C> fading = {{"FloatAnimation1", 10}, {"FloatHolder", 1}, {"FloatAnimation3", 99}, {"FloatAnimation4", 0}};

    using I = SceneTemplate::Interval;
    switch (n) {
    case 2:
        t.interval = I::Short;
        t.templateName = "Image3D1";
        t.position = {0, 0, 30};
        t.templateAnimations = {{"FloatAnimation1", 0}, {"FloatHolder", 1}};
        t.cameraRun = false;
        break;
    case 3:
        t.interval = I::Short;
        t.countsDone = true;
        t.position = {0, 0, -90};
        t.scale = half;
        t.templateAnimations = base;
        t.imageTextVisible = false;
        break;
    case 4:
    case 6:
        t.interval = I::Short;
        t.countsDone = true;
        t.revealTag = 0;
        t.position = {0, 0, -90};
        t.scale = half;
        t.templateAnimations = withLines;
        t.imageTextVisible = false;
        t.fit = n == 4 ? PhotoFit::height(900) : PhotoFit::height(600);
        break;
    case 5:
    case 8:
        // The two windows share all but three settings: 5 counts done and starts at opacity 0,
        // while 8 starts at opacity 1 and looks further ahead.
        t.countsDone = n == 5;
        t.position = {0, 0, -90};
        t.scale = half;
        t.opacity = n == 5 ? 0 : 1;
        t.templateAnimations = fading;
        t.cameraZ = -900;
        t.cameraScale = half;
        t.fit = PhotoFit::height(600);
        if (n == 8)
            t.lookahead = 40; // the space is filled with forty at once
        break;
    case 7:
        t.interval = I::Short;
        t.countsDone = true;
        t.revealTag = 0;
        t.templateAnimations = withLines;
        t.hasCamera = false;
        t.fit = PhotoFit::height(600);
        break;
    case 9:
        t.position = {0, 0, -90};
        t.templateAnimations = {{"FloatAnimation1", 10}, {"FloatHolder", 1}, {"FloatAnimation3", 18}, {"FloatAnimation4", 0}};
        t.cameraZ = -900;
        t.fit = PhotoFit::width(300);
        // A whole wall: 42 photos of 4:3, 49 of 3:2, 56 of 16:9, 63 of 2:1.
        t.lookahead = 63;
        break;
    case 10:
        t.interval = I::Long;
        t.revealTag = 12;
        t.position = {0, 0, -90};
        t.scale = half;
        t.templateAnimations = withLines;
        // Must follow the assignment above, which replaces the whole list: the five entries of
        // `withLines` become six for this window alone.
        t.templateAnimations.push_back({"FloatAnimation6", 12});
        t.timerInterval = 200;
        t.fit = PhotoFit::height(600);
        break;
    case 11:
    case 12:
    case 13:
        t.templateInDummy = true;
        t.dummyAnimations = {{"FloatAnimation6", 12}};
        t.scale = half;
        t.timerInterval = 200;
        t.fit = PhotoFit::width(600);
        t.lookahead = n == 13 ? 12 : 5; // a wheel, or a folder of leaves
        // Window 13 keeps the default interval; 11 and 12 take the long one.
        if (n != 13)
            t.interval = I::Long;
        if (n == 11) {
            t.position = {0, 1, 0};
        } else {
            // Reached by 12 and 13 only, so 11 keeps the default width and height.
            t.position = {-1.3f, 0, 0};
            t.width = t.height = 5;
        }
        if (n == 13) {
            t.rotationX = 90;
            // Of the three windows here only 13 gets template animations; 11 and 12 keep the
            // default list.
            t.templateAnimations = {{"FloatAnimation1", 0}};
            t.timerOn = true;
        }
        break;
    default:
        break;
    }

    // The photo card of each window.
    switch (n) {
    // Separate from the switch above because the cards group the windows differently: 6 shares its
    // settings with 4 but its card with 7.
    case 6:
    case 7: t.card = PhotoCardStyle::full(29); break;
    case 8:
    case 9: t.card = PhotoCardStyle::thin(); break;
    case 10:
    case 11: t.card = PhotoCardStyle::full(34); break;
    case 12:
    case 13: t.card = PhotoCardStyle::full(34, PhotoCardStyle::Square); break;
    default: break; // the photo itself
    }
    return t;
}

} // namespace orb
