#version 330 core
// Unlit, premultiplied: the texel (premultiplied RGBA) scaled by the plane's
// opacity, to be blended with ONE, ONE_MINUS_SRC_ALPHA.
in vec2 vUv;

uniform sampler2D uTexture;
uniform float uOpacity;

out vec4 fragColor;

void main()
{
    fragColor = texture(uTexture, vUv) * uOpacity;
}
