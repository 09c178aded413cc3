#version 330 core
// A plane's fringe (see plane.vert), premultiplied: the texel scaled by the
// plane's opacity and by the share of the pixel the plane covers: across each
// edge it falls from full at the edge to none a pixel outside it, and a plane
// narrower than a pixel (seen edge-on) covers no more than its width. Sizes
// and distances in pixels come from how fast the texture coordinate changes
// across the screen.
in vec2 vUv;

uniform sampler2D uTexture;
uniform float uOpacity;

out vec4 fragColor;

void main()
{
    vec2 perPixel = vec2(length(vec2(dFdx(vUv.x), dFdy(vUv.x))), length(vec2(dFdx(vUv.y), dFdy(vUv.y))));
    vec2 size = 1.0 / max(perPixel, vec2(1e-6));  // the plane's width and height in pixels
    vec2 inside = min(vUv, vec2(1.0) - vUv) * size; // to the nearer edge, negative outside
    vec2 cover = clamp(inside + 1.0, 0.0, 1.0) * min(size, vec2(1.0));
    fragColor = texture(uTexture, vUv) * (uOpacity * cover.x * cover.y);
}
