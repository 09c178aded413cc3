/*
 * Turns an effect window and its 3D scene into one JSON object. The entry point copies the
 * window's counters, queue sizes and timer state, then hands the viewport to a recursive walk that
 * writes each object and nests its children under it. Which keys an object gets depends on its
 * runtime type, tested by casts. The walk only reads the scene, and the frame's aspect ratio is
 * passed down through it for the cameras.
 */
#include "tools/snapshot/SceneDump.h"

#include "effects/framework/EffectWindow.h"
#include "platform/render/DrawList.h"

#include <QJsonArray>

namespace orb {

namespace {

QJsonArray point(const TPoint3D &p)
{
    return {p.X, p.Y, p.Z};
}
// JSON numbers are doubles, so a float component is widened: 0.1f is written as about
// 0.10000000149.
QJsonArray point(const QVector3D &p)
{
    return {p.x(), p.y(), p.z()};
}

// Pads with zeros to eight hex digits, so 0xFF0A gives "0000FF0A".
QString hex(TAlphaColor c)
{
    return QStringLiteral("%1").arg(c, 8, 16, QLatin1Char('0')).toUpper();
}

void addTags(QJsonObject &o, const TComponent &c)
{
    o["Tag"] = c.Tag;
    o["TagFloat"] = c.TagFloat;
    if (!c.TagString.isEmpty())
        o["TagString"] = c.TagString;
    // The linked object is written as a name, or as its kind when nameless, and is not walked
    // into, so a link back up the tree cannot recurse forever.
    if (TComponent *t = c.TagObject.get())
        o["TagObject"] = t->Name.isEmpty() ? QString::fromLatin1(t->KindName()) : t->Name;
}

QJsonObject dumpObject(const TFmxObject &obj, float aspect)
{
    QJsonObject o;
    o["kind"] = QString::fromLatin1(obj.KindName());
    o["name"] = obj.Name;
    addTags(o, obj);
    if (auto *a = dynamic_cast<const TAnimation *>(&obj)) {
        o["PropertyName"] = a->PropertyName();
        o["Duration"] = a->Duration;
        o["Delay"] = a->Delay;
        o["Interpolation"] = InterpolationName(a->Interpolation);
        o["AnimationType"] = AnimationTypeName(a->AnimationType);
        o["Loop"] = a->Loop;
        o["AutoReverse"] = a->AutoReverse;
        o["Enabled"] = a->Enabled();
        o["Running"] = a->Running();
        if (auto *f = dynamic_cast<const TFloatAnimation *>(a)) {
            o["StartValue"] = f->StartValue;
            o["StopValue"] = f->StopValue;
            o["StartFromCurrent"] = f->StartFromCurrent;
        } else if (auto *c = dynamic_cast<const TColorAnimation *>(a)) {
            // The same keys hold numbers for a float animation and hex strings here; readers must
            // tell them apart by kind.
            o["StartValue"] = hex(c->StartValue);
            o["StopValue"] = hex(c->StopValue);
        }
    }
    if (auto *c = dynamic_cast<const TControl3D *>(&obj)) {
        o["Visible"] = c->Visible;
        o["Position"] = point(c->Position);
        o["RotationAngle"] = point(c->RotationAngle.angles());
        o["Scale"] = point(c->Scale);
        o["Width"] = c->Width;
        o["Height"] = c->Height;
        o["Depth"] = c->Depth;
        o["Opacity"] = c->Opacity;
        o["WorldPosition"] = point(c->AbsolutePosition());
    }
    if (auto *img = dynamic_cast<const TImage3D *>(&obj)) {
        o["Bitmap"] = QJsonArray{img->Bitmap.Width(), img->Bitmap.Height()};
        o["WrapMode"] = img->WrapMode == TImageWrapMode::Fit ? "Fit" : "Stretch";
    }
    if (auto *cam = dynamic_cast<const TCamera *>(&obj)) {
        o["AngleOfView"] = cam->AngleOfView;
        const float shown = DrawList::shownAngleOfView(cam->AngleOfView, aspect);
        // Exact comparison: the key is present only when the frame changes the angle at all.
        if (shown != cam->AngleOfView)
            o["ShownAngleOfView"] = shown;
        if (TControl3D *t = cam->Target.get())
            o["Target"] = t->Name;
    }
    if (auto *vp = dynamic_cast<const TViewport3D *>(&obj))
        o["Color"] = hex(vp->Color);
    // A leaf has no "children" key rather than an empty array.
    if (obj.ChildrenCount() > 0) {
        QJsonArray children;
        for (const TFmxObject *child : obj.Children())
            children.append(dumpObject(*child, aspect));
        o["children"] = children;
    }
    return o;
}

} // namespace

QJsonObject DumpEffectWindow(const EffectWindow &w, QSize frame)
{
    QJsonObject state;
    state["caption"] = w.Caption;
    state["FImage3dIndex"] = w.FImage3dIndex;
    state["FCurrentIndex"] = w.FCurrentIndex;
    state["FTotalDone"] = w.FTotalDone;
    state["FQueueImageArray"] = int(w.FQueueImageArray.size());
    state["FDisplayImageArray"] = int(w.FDisplayImageArray.size());
    state["FDisposeImageArray"] = int(w.FDisposeImageArray.size());
    state["Timer1"] = QJsonObject{{"Enabled", w.Timer1->Enabled()}, {"Interval", w.Timer1->Interval()}};

    QJsonObject out;
    out["window"] = state;
    // 1280x720 gives about 1.78; an empty frame passes 0, which avoids dividing by a zero height.
    out["scene"] = dumpObject(*w.Viewport3D1, frame.isEmpty() ? 0.0f : float(frame.width()) / float(frame.height()));
    // Without a current camera the key is left out.
    if (TCamera *cam = w.Viewport3D1->CurrentCamera())
        out["camera_world_position"] = point(cam->AbsolutePosition());
    return out;
}

} // namespace orb
