/*
 * Holds the shader text for lit meshes, unlit lines and the 2D canvas as string constants. None of
 * the stage strings has a #version line, and the fragment stages and CanvasVertex call EncodeSRGB
 * from Common, so whoever compiles them has to put the version line first, then Common, then the
 * stage. The out variables of a vertex stage must match the in variables of its fragment stage by
 * name and type.
 */
#pragma once

// GLSL 3.30 sources of the renderer's three programs. Lighting happens in linear light;
// every program writes sRGB-encoded colours into a plain 8-bit target, so read-backs
// and the copy to the window need no conversion.

namespace QuarnShaders
{
// Shared by the scene programs: ACES fitted tone curve and sRGB encoding.
inline constexpr const char* Common = R"GLSL(
vec3 Tonemap(vec3 X)
{
    X = max(X, vec3(0.0));
    return clamp((X * (2.51 * X + 0.03)) / (X * (2.43 * X + 0.59) + 0.14), 0.0, 1.0);
}
vec3 EncodeSRGB(vec3 C)
{
    C = clamp(C, 0.0, 1.0);
    return mix(C * 12.92, 1.055 * pow(C, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), C));
}
)GLSL";

// Each instance arrives as the three upper rows of an affine matrix with the translation in w, so
// aRow0 = (1, 0, 0, 5) moves x by 5. The mat4 constructor takes columns, hence the transpose. The
// instance transform applies before uComponent. Normals use the inverse transpose to stay
// perpendicular under uneven scale: scale (2, 1, 1) turns (1, 1, 0) into (0.5, 1, 0), which the
// fragment stage normalizes.
inline constexpr const char* MeshVertex = R"GLSL(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aRow0;
layout(location = 3) in vec4 aRow1;
layout(location = 4) in vec4 aRow2;
layout(location = 5) in vec4 aColor;
uniform mat4 uComponent;
uniform mat4 uViewProjection;
out vec3 vWorldPosition;
out vec3 vNormal;
out vec3 vInstanceColor;
void main()
{
    mat4 Instance = transpose(mat4(aRow0, aRow1, aRow2, vec4(0.0, 0.0, 0.0, 1.0)));
    mat4 World = uComponent * Instance;
    vec4 WorldPosition = World * vec4(aPosition, 1.0);
    vWorldPosition = WorldPosition.xyz;
    vNormal = transpose(inverse(mat3(World))) * aNormal;
    vInstanceColor = aColor.rgb;
    gl_Position = uViewProjection * WorldPosition;
}
)GLSL";

// The light counts must stay within the two array sizes, and 64 has to agree with
// MaxFramePointLights. At distance 500 with radius 1000, Ratio is 0.25 and Window 0.9375, so the
// inverse-square light is scaled by about 0.88. The floor of 100 stops the light growing within 10
// cm of its source. Directions must be unit vectors, as they are not normalized here. Fog is mixed
// in linear light before exposure, so both affect it; a density of 0.0002 per centimetre gives a
// share of 0.63 at 5000 cm.
inline constexpr const char* MeshFragment = R"GLSL(
const int MaxPointLights = 64;
const int MaxDirectionalLights = 4;
in vec3 vWorldPosition;
in vec3 vNormal;
in vec3 vInstanceColor;
uniform vec3 uCameraPosition;
uniform vec3 uBaseColor;
uniform vec3 uEmissiveColor;
uniform vec3 uAmbient;
uniform int uNumPointLights;
uniform vec4 uPointLights[MaxPointLights];      // position, radius
uniform vec3 uPointColors[MaxPointLights];      // colour * intensity * 16
uniform int uNumDirectionalLights;
uniform vec3 uDirectionalDirections[MaxDirectionalLights];
uniform vec3 uDirectionalColors[MaxDirectionalLights];
uniform vec4 uFog;                              // colour, density per centimetre
uniform float uExposure;
out vec4 oColor;
void main()
{
    vec3 N = normalize(vNormal);
    vec3 Albedo = uBaseColor * vInstanceColor;
    vec3 Light = uAmbient;
    for (int Index = 0; Index < uNumPointLights; ++Index)
    {
        vec3 ToLight = uPointLights[Index].xyz - vWorldPosition;
        float DistanceSquared = dot(ToLight, ToLight);
        float Radius = uPointLights[Index].w;
        float RadiusSquared = Radius * Radius;
        if (DistanceSquared < RadiusSquared)
        {
            float Lambert = max(dot(N, ToLight * inversesqrt(max(DistanceSquared, 1e-4))), 0.0);
            float Ratio = DistanceSquared / RadiusSquared;
            float Window = clamp(1.0 - Ratio * Ratio, 0.0, 1.0);
            Light += uPointColors[Index] * (Lambert * Window * Window / max(DistanceSquared, 100.0));
        }
    }
    for (int Index = 0; Index < uNumDirectionalLights; ++Index)
    {
        Light += uDirectionalColors[Index] * max(dot(N, -uDirectionalDirections[Index]), 0.0);
    }
    vec3 Color = Albedo * Light + uEmissiveColor;
    float FogShare = 1.0 - exp(-uFog.w * distance(uCameraPosition, vWorldPosition));
    Color = mix(Color, uFog.rgb, FogShare);
    oColor = vec4(EncodeSRGB(Tonemap(Color * uExposure)), 1.0);
}
)GLSL";

// Positions are already in world space, so no model matrix applies.
inline constexpr const char* LineVertex = R"GLSL(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProjection;
out vec4 vColor;
void main()
{
    vColor = aColor;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)GLSL";

// Skips exposure and tone mapping, so a debug colour keeps its look whatever the scene's
// brightness; components above 1 clamp, and the line's alpha is dropped.
inline constexpr const char* LineFragment = R"GLSL(
in vec4 vColor;
out vec4 oColor;
void main()
{
    oColor = vec4(EncodeSRGB(vColor.rgb), 1.0);
}
)GLSL";

// Maps canvas pixels, with y pointing down, to clip space: on an 800 x 600 canvas (200, 150)
// becomes (-0.5, 0.5). The colour is encoded per vertex, so gradients interpolate between sRGB
// values; alpha stays linear.
inline constexpr const char* CanvasVertex = R"GLSL(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform vec2 uCanvasSize;
out vec2 vUV;
out vec4 vColor;
void main()
{
    vUV = aUV;
    vColor = vec4(EncodeSRGB(aColor.rgb), clamp(aColor.a, 0.0, 1.0));
    gl_Position = vec4(aPosition.x / uCanvasSize.x * 2.0 - 1.0, 1.0 - aPosition.y / uCanvasSize.y * 2.0, 0.0, 1.0);
}
)GLSL";

// Modes: 0 plain colour, 1 sRGB texture, 2 linear texture (encoded here), 3 glyph
// coverage in the red channel.
inline constexpr const char* CanvasFragment = R"GLSL(
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uMode;
uniform bool uOpaque;
out vec4 oColor;
void main()
{
    vec4 Color = vColor;
    if (uMode == 1)
    {
        Color *= texture(uTexture, vUV);
    }
    else if (uMode == 2)
    {
        vec4 Texel = texture(uTexture, vUV);
        Color *= vec4(EncodeSRGB(Texel.rgb), Texel.a);
    }
    else if (uMode == 3)
    {
        Color.a *= texture(uTexture, vUV).r;
    }
    oColor = uOpaque ? vec4(Color.rgb, 1.0) : Color;
}
)GLSL";
} // namespace QuarnShaders
