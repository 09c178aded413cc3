#version 330 core
// One image plane: a unit quad (-0.5..0.5 in x and y) already scaled to the
// drawn picture's size by uMvp. Local -y is the top of the picture, so the
// texture coordinate is the position shifted by half a unit: image row 0 and
// column 0 land on the plane's top-left corner.
//
// Smoothed edges: a vertex with aGrow 1 moves outwards in the plane, away from
// both edges that meet at its corner, by uGrowPx pixels on screen (worked out
// from how the corner moves on screen per unit of the plane, so it holds at
// any tilt); the texture coordinate runs on past 0..1 there, and the fragment
// shader fades the picture out across its edge. Vertices with aGrow 0, and
// every vertex while uGrowPx is 0, stay on the corner.
layout(location = 0) in vec2 aPos;
layout(location = 1) in float aGrow;

uniform mat4 uMvp;
uniform vec2 uPixels;  // the frame's size in pixels
uniform float uGrowPx; // 0: the plane as it is

out vec2 vUv;

// The edge where fringe and plane meet must come out the same in both draws.
invariant gl_Position;

void main()
{
    vec2 p = aPos;
    if (aGrow > 0.0 && uGrowPx > 0.0) {
        vec4 c = uMvp * vec4(aPos, 0.0, 1.0);
        if (c.w > 1e-4) {
            vec2 ndc = c.xy / c.w;
            // Pixels the corner moves per unit of local x and of local y.
            vec2 dx = (uMvp[0].xy - ndc * uMvp[0].w) / c.w * 0.5 * uPixels;
            vec2 dy = (uMvp[1].xy - ndc * uMvp[1].w) / c.w * 0.5 * uPixels;
            float area = abs(dx.x * dy.y - dx.y * dy.x);
            // Moving the edge x = const by a unit of x moves it area / |dy|
            // pixels across itself; likewise for y. Edge-on planes are capped.
            vec2 perUnit = area > 1e-8 ? vec2(length(dy), length(dx)) / area : vec2(1e4);
            p += sign(aPos) * min(perUnit * uGrowPx, vec2(0.5));
        }
    }
    vUv = p + vec2(0.5);
    gl_Position = uMvp * vec4(p, 0.0, 1.0);
}
