#version 330 core
// One image plane: a unit quad (-0.5..0.5 in x and y) already scaled to the
// drawn picture's size by uMvp. Local -y is the top of the picture, so the
// texture coordinate is the position shifted by half a unit: image row 0 and
// column 0 land on the plane's top-left corner.
layout(location = 0) in vec2 aPos;

uniform mat4 uMvp;

out vec2 vUv;

void main()
{
    vUv = aPos + vec2(0.5);
    gl_Position = uMvp * vec4(aPos, 0.0, 1.0);
}
