// OrientedBox: an instance's collision box rotated with the instance, as four corners in order
// around the box, and its separating-axis tests against another box, a point, a segment and an
// ellipse.
#pragma once

struct OrientedBox {
    float x[4] = {};
    float y[4] = {};

    // An axis-aligned box given by two opposite corners.
    static OrientedBox FromRectangle(float x1, float y1, float x2, float y2);

    bool IntersectsBox(const OrientedBox& other) const;
    // Strictly inside on both of the box's axes.
    bool ContainsPoint(float px, float py) const;
    bool IntersectsLine(float x1, float y1, float x2, float y2) const;
    bool IntersectsEllipse(float centreX, float centreY, float radiusX, float radiusY) const;
};
