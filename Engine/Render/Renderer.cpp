/*
 * Draws a 3D scene with an optional 2D canvas on top through OpenGL 3.3 and SDL, for a window or
 * for images read back. RenderFrame and RenderToImage both go through DrawInto, which sizes an
 * off-screen target, draws meshes, then lines, then the canvas, and collects GL errors. Shared
 * resources are mirrored on the GPU in maps keyed by address: an owner check and a revision number
 * decide when a copy is rebuilt, and Sweep drops copies whose source has died. Start must succeed
 * before any drawing, and GL calls need the context current, so the entry points make it current
 * first.
 */
#include "Render/Renderer.h"

#include "Render/Private/GlApi.h"
#include "Render/Private/Shaders.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace
{
// Frame sizes are clamped to this side length in Create, SetFrameSize and GetFrameSize, while
// RenderToImage refuses larger requests. At 8192 x 8192 the colour data alone is 256 MiB at four
// bytes a pixel.
constexpr int32 MaxFrameSide = 8192;
// DrawScene stops collecting at this many lights, so the directional uniform arrays receive at
// most four entries.
constexpr int32 MaxDirectionalLights = 4;
// Point light intensities in content units become light at a surface as
// intensity * 16 / d^2 (d in centimetres).
constexpr float PointLightScale = 16.0f;

// Vertex attribute slots of the mesh program.
constexpr GLuint AttrPosition = 0;
constexpr GLuint AttrNormal = 1;
// The three matrix rows take slots 2, 3 and 4, which is why the colour sits in slot 5. GetMesh
// enables the whole run from AttrRow0 to AttrColor in one loop, so the slots have to stay
// contiguous.
constexpr GLuint AttrRow0 = 2;
constexpr GLuint AttrColor = 5;

// One instance as the GPU reads it: three rows of the 3 x 4 matrix, then the colour.
struct FGpuInstance
{
    // This layout is uploaded as raw bytes: 48 bytes of rows and 16 of colour, 64 per instance.
    // The stride and offsets in DrawScene are taken from it, so a reordered or added field changes
    // what the shader reads.
    float Rows[12];
    float Color[4];
};

// Builds the matrix by rotating the three scaled axes; their images become the columns and the
// translation the fourth column. With no rotation, scale 2 and translation (10, 20, 30), the rows
// are 2 0 0 10, then 0 2 0 20, then 0 0 2 30. Rows must have room for twelve floats.
void FillRows(const FTransform& Transform, float* Rows)
{
    const FVector X = Transform.Rotation.RotateVector(FVector(Transform.Scale3D.X, 0, 0));
    const FVector Y = Transform.Rotation.RotateVector(FVector(0, Transform.Scale3D.Y, 0));
    const FVector Z = Transform.Rotation.RotateVector(FVector(0, 0, Transform.Scale3D.Z));
    const FVector& T = Transform.Translation;
    const float Values[12] = {X.X, Y.X, Z.X, T.X, X.Y, Y.Y, Z.Y, T.Y, X.Z, Y.Z, Z.Z, T.Z};
    std::memcpy(Rows, Values, sizeof(Values));
}

// Turns the row layout of FillRows into the column-major order that glUniformMatrix4fv expects
// when its transpose flag is false. The X translation, for example, moves from Rows[3] to M[12].
FRenderMatrix ToMatrix(const FTransform& Transform)
{
    float Rows[12];
    FillRows(Transform, Rows);
    // The loops below write three rows, so M[3], M[7], M[11] and M[15] keep the values
    // FRenderMatrix starts with; the bottom row depends on that initial state.
    FRenderMatrix Out;
    for (int32 Row = 0; Row < 3; ++Row)
    {
        for (int32 Column = 0; Column < 4; ++Column)
        {
            Out.M[Column * 4 + Row] = Rows[Row * 4 + Column];
        }
    }
    return Out;
}

// Works on the upper-left 3 x 3 of a column-major matrix, whose columns start at 0, 4 and 8. The
// sign tells DrawScene about mirroring: a scale of (-1, 1, 1) gives -1, while two negative axes
// cancel out to a positive value.
float Determinant3(const FRenderMatrix& M)
{
    return M.M[0] * (M.M[5] * M.M[10] - M.M[9] * M.M[6]) - M.M[4] * (M.M[1] * M.M[10] - M.M[9] * M.M[2]) +
           M.M[8] * (M.M[1] * M.M[6] - M.M[5] * M.M[2]);
}

// The CPU twins of the shaders' tone curve and encoding, for the background.
float TonemapChannel(float X)
{
    // With negative input cut to zero the divisor below is at least 0.14, so the division cannot
    // hit zero. An input of 1 gives 2.54 / 3.16, about 0.80.
    X = std::max(X, 0.0f);
    return std::clamp((X * (2.51f * X + 0.03f)) / (X * (2.43f * X + 0.59f) + 0.14f), 0.0f, 1.0f);
}

// Encodes a linear value with the sRGB curve: a straight segment near black, a power curve above
// it. The 0.80 that TonemapChannel makes of 1 comes out at about 0.91.
float EncodeChannel(float C)
{
    C = std::clamp(C, 0.0f, 1.0f);
    return C < 0.0031308f ? C * 12.92f : 1.055f * std::pow(C, 1.0f / 2.4f) - 0.055f;
}

bool IsFiniteColor(const FLinearColor& C)
{
    return std::isfinite(C.R) && std::isfinite(C.G) && std::isfinite(C.B) && std::isfinite(C.A);
}

// One NaN or infinite channel, alpha included, turns the whole colour black. Colours pass through
// here before they reach a uniform or a vertex buffer, so a single bad value cannot spread through
// the lighting or blending sums.
FLinearColor SafeColor(const FLinearColor& C)
{
    return IsFiniteColor(C) ? C : FLinearColor::Black;
}

// Compares ownership rather than addresses. The resource maps are keyed by raw pointer, and a new
// object can be given the address of a destroyed one; its control block still differs from the one
// the weak pointer holds, so the stale GPU copy is recognised. An empty weak pointer also differs
// from any owned object, which makes a fresh map entry take the reset path.
template <typename T> bool SameObject(const std::weak_ptr<T>& Weak, const std::shared_ptr<T>& Strong)
{
    return !Weak.owner_before(Strong) && !Strong.owner_before(Weak);
}

struct FProgram
{
    GLuint Id = 0;
    std::unordered_map<std::string, GLint> Uniforms;

    // Looks a uniform up by name once per program and remembers the answer. A location of -1 is
    // remembered too; GL ignores uniform calls to -1, so a name the linker dropped costs nothing
    // further. The program must be linked before the first call, because cached locations are not
    // refreshed.
    GLint Find(const FGlApi& GL, const char* Name)
    {
        const auto Found = Uniforms.find(Name);
        if (Found != Uniforms.end())
        {
            return Found->second;
        }
        const GLint Location = GL.GetUniformLocation(Id, Name);
        Uniforms.emplace(Name, Location);
        return Location;
    }
};

// A framebuffer with a colour texture and a depth renderbuffer of the same size. A zero
// Framebuffer means the target does not exist, and both FreeTarget and ReadTarget test for that.
struct FRenderTarget
{
    GLuint Framebuffer = 0;
    GLuint Color = 0;
    GLuint Depth = 0;
    int32 Width = 0;
    int32 Height = 0;
};

// VertexArray doubles as the mark that the GL objects exist. An unusable mesh keeps its entry with
// bValid false, so it is not examined again until its revision changes.
struct FGpuMesh
{
    std::weak_ptr<const FRenderMesh> Source;
    uint64 Revision = 0;
    bool bValid = false;
    FBox LocalBounds;
    GLuint VertexArray = 0;
    GLuint VertexBuffer = 0;
    GLuint IndexBuffer = 0;
    std::vector<FRenderMeshSection> Sections;
};

struct FGpuInstances
{
    std::weak_ptr<const FRenderInstanceBuffer> Source;
    uint64 Revision = 0;
    GLuint Buffer = 0;
    int32 Count = 0;
    // The box around every instance of the mesh it was last drawn with, in the draw's
    // frame; kept until the instances or the mesh change.
    FBox Bounds;
    // This pointer is compared and not dereferenced, so it may outlive the mesh it was taken from.
    const FRenderMesh* BoundsMesh = nullptr;
    uint64 BoundsMeshRevision = 0;
    uint64 BoundsRevision = 0;
};

struct FGpuTexture
{
    std::weak_ptr<const FRenderTexture> Source;
    uint64 Revision = 0;
    GLuint Texture = 0;
    // Copied from the source at upload along with the pixels, so a changed flag takes effect with
    // the next revision.
    bool bSRGB = true;
};

struct FGpuGlyphPage
{
    uint64 Revision = 0;
    GLuint Texture = 0;
};

// A run of consecutive canvas vertices drawn with one state. First and Count are in vertices, not
// floats. Mode is 0 for plain colour, 1 for an sRGB texture, 2 for a linear one and 3 for glyphs;
// for glyphs, Texture holds a tagged page number until the batch is drawn.
struct FCanvasBatch
{
    GLint First = 0;
    GLsizei Count = 0;
    int32 Mode = 0;
    GLuint Texture = 0;
    ECanvasBlendMode BlendMode = ECanvasBlendMode::Translucent;
};
} // namespace

struct FRenderer::FImpl
{
    FGlApi GL;
    FRendererSettings Settings;
    // Borrowed, not owned: Create stores the address of the caller's library, which must outlive
    // the renderer.
    FFontLibrary* Fonts = nullptr;
    // Present in off-screen mode as well, hidden and 16 x 16, because SDL creates a GL context
    // against a window.
    SDL_Window* Window = nullptr;
    SDL_GLContext Context = nullptr;
    bool bVideoStarted = false;
    FString DeviceName;
    // The requested frame size after clamping. In window mode it sets the window's size, and the
    // drawable size then decides the frame.
    FIntPoint OffscreenSize;

    FProgram MeshProgram;
    FProgram LineProgram;
    FProgram CanvasProgram;

    FRenderTarget FrameTarget;
    // Captures have their own target, so RenderToImage leaves the picture that ReadFrame returns
    // untouched and does not force FrameTarget to be reallocated at another size.
    FRenderTarget CaptureTarget;
    bool bHasFrame = false;

    std::unordered_map<const FRenderMesh*, FGpuMesh> Meshes;
    std::unordered_map<const FRenderInstanceBuffer*, FGpuInstances> InstanceBuffers;
    std::unordered_map<const FRenderTexture*, FGpuTexture> Textures;
    // A running total over the renderer's life, kept outside Stats and copied in by GetStats.
    int32 TextureUploads = 0;
    std::vector<FGpuGlyphPage> GlyphPages;

    // One identity instance for draws without an instance list.
    GLuint SingleInstanceBuffer = 0;
    GLuint LineVertexArray = 0;
    GLuint LineBuffer = 0;
    GLuint CanvasVertexArray = 0;
    GLuint CanvasBuffer = 0;

    FRenderStats Stats;
    // Per mesh draw of the last scene drawn: whether it reached the picture.
    std::vector<uint8> DrawnMeshes;

    ~FImpl() { Shutdown(); }

    // ---- Set-up -------------------------------------------------------------------

    bool Start(FString& OutError)
    {
        // The hint has to be set before the video subsystem starts. It is left alone if the host
        // program has already started video or the SDL_VIDEODRIVER environment variable names a
        // driver.
        if (Settings.Mode == ERenderWindowMode::Offscreen && !SDL_WasInit(SDL_INIT_VIDEO) &&
            !std::getenv("SDL_VIDEODRIVER"))
        {
            // No window wanted: EGL without any display server.
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        }
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            OutError = FString("SDL video did not start: ") + SDL_GetError();
            return false;
        }
        // SDL counts starts of a subsystem, so Shutdown may quit video just once for this
        // successful start; the flag records that one is owed.
        bVideoStarted = true;

        // SDL reads these attributes when the window and the context are created, so they have to
        // be set before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // The window needs no depth or stencil of its own: the scene is depth-tested in a separate
        // target and just its colour is copied to the window.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

        const bool bWindow = Settings.Mode == ERenderWindowMode::Window;
        const Uint32 Flags = SDL_WINDOW_OPENGL | (bWindow ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
        // Off-screen frames are drawn into a framebuffer object, so the hidden window's size has
        // no effect on them.
        const int32 W = bWindow ? OffscreenSize.X : 16;
        const int32 H = bWindow ? OffscreenSize.Y : 16;
        Window = SDL_CreateWindow(Settings.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, W, H, Flags);
        if (!Window)
        {
            OutError = FString("no window for an OpenGL context (video driver ") +
                       (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none") + "): " + SDL_GetError();
            return false;
        }
        Context = SDL_GL_CreateContext(Window);
        if (!Context)
        {
            OutError = FString("no OpenGL 3.3 core context: ") + SDL_GetError();
            return false;
        }
        // The swap interval and the entry point loading below both need a current context.
        SDL_GL_MakeCurrent(Window, Context);
        SDL_GL_SetSwapInterval(Settings.bVSync ? 1 : 0);

        FString Missing;
        if (!GL.Load(&SDL_GL_GetProcAddress, Missing))
        {
            OutError = "OpenGL entry point missing: " + Missing;
            return false;
        }
        const GLubyte* Renderer = GL.GetString(GL_RENDERER);
        DeviceName = Renderer ? reinterpret_cast<const char*>(Renderer) : "unknown";

        if (!BuildProgram(MeshProgram, QuarnShaders::MeshVertex, QuarnShaders::MeshFragment, OutError) ||
            !BuildProgram(LineProgram, QuarnShaders::LineVertex, QuarnShaders::LineFragment, OutError) ||
            !BuildProgram(CanvasProgram, QuarnShaders::CanvasVertex, QuarnShaders::CanvasFragment, OutError))
        {
            return false;
        }
        CreateStreams();
        // Catches an error raised by any GL call since the context was made, such as a buffer that
        // could not be created.
        if (const GLenum Error = GL.GetError(); Error != GL_NO_ERROR)
        {
            OutError = "OpenGL error during set-up: " + std::to_string(Error);
            return false;
        }
        return true;
    }

    // Releases things in the reverse order of Start: GL objects while the context is current, then
    // the context, the window, and last the video subsystem. Context, Window and bVideoStarted are
    // cleared as they go, so each part runs once.
    void Shutdown()
    {
        if (Context)
        {
            SDL_GL_MakeCurrent(Window, Context);
            for (auto& Entry : Meshes)
            {
                FreeMesh(Entry.second);
            }
            for (auto& Entry : InstanceBuffers)
            {
                GL.DeleteBuffers(1, &Entry.second.Buffer);
            }
            for (auto& Entry : Textures)
            {
                GL.DeleteTextures(1, &Entry.second.Texture);
            }
            for (FGpuGlyphPage& Page : GlyphPages)
            {
                GL.DeleteTextures(1, &Page.Texture);
            }
            Meshes.clear();
            InstanceBuffers.clear();
            Textures.clear();
            GlyphPages.clear();
            FreeTarget(FrameTarget);
            FreeTarget(CaptureTarget);
            // These are created once in CreateStreams and live as long as the context, unlike the
            // map entries above, which Sweep may free earlier.
            const GLuint Buffers[3] = {SingleInstanceBuffer, LineBuffer, CanvasBuffer};
            GL.DeleteBuffers(3, Buffers);
            const GLuint Arrays[2] = {LineVertexArray, CanvasVertexArray};
            GL.DeleteVertexArrays(2, Arrays);
            for (FProgram* Program : {&MeshProgram, &LineProgram, &CanvasProgram})
            {
                if (Program->Id)
                {
                    GL.DeleteProgram(Program->Id);
                }
            }
            SDL_GL_DeleteContext(Context);
            Context = nullptr;
        }
        if (Window)
        {
            SDL_DestroyWindow(Window);
            Window = nullptr;
        }
        if (bVideoStarted)
        {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            bVideoStarted = false;
        }
    }

    // Returns the shader name, or 0 with the driver's log in OutError; the failed shader is
    // deleted here.
    GLuint CompileShader(GLenum Kind, const char* Body, FString& OutError)
    {
        const GLuint Shader = GL.CreateShader(Kind);
        // GL joins the three strings into one source. The version line goes first because GLSL
        // allows nothing but comments and white space ahead of it, so neither Common nor a body
        // may carry its own.
        const char* Parts[3] = {"#version 330 core\n", QuarnShaders::Common, Body};
        GL.ShaderSource(Shader, 3, Parts, nullptr);
        GL.CompileShader(Shader);
        GLint bCompiled = GL_FALSE;
        GL.GetShaderiv(Shader, GL_COMPILE_STATUS, &bCompiled);
        if (!bCompiled)
        {
            char Log[2048] = {};
            // The array starts zeroed and its last byte is held back, so the log is terminated
            // even when it is cut short.
            GL.GetShaderInfoLog(Shader, sizeof(Log) - 1, nullptr, Log);
            OutError = FString("shader did not compile: ") + Log;
            GL.DeleteShader(Shader);
            return 0;
        }
        return Shader;
    }

    // Compiles both stages and links them. Attribute slots are not bound here, so the shader text
    // itself has to agree with the slots used in GetMesh and CreateStreams.
    bool BuildProgram(FProgram& Program, const char* VertexBody, const char* FragmentBody, FString& OutError)
    {
        const GLuint Vertex = CompileShader(GL_VERTEX_SHADER, VertexBody, OutError);
        if (!Vertex)
        {
            return false;
        }
        const GLuint Fragment = CompileShader(GL_FRAGMENT_SHADER, FragmentBody, OutError);
        if (!Fragment)
        {
            GL.DeleteShader(Vertex);
            return false;
        }
        Program.Id = GL.CreateProgram();
        GL.AttachShader(Program.Id, Vertex);
        GL.AttachShader(Program.Id, Fragment);
        // Output bindings take effect at link time, so this must come before LinkProgram.
        GL.BindFragDataLocation(Program.Id, 0, "oColor");
        GL.LinkProgram(Program.Id);
        // A shader attached to a program is just marked for deletion and goes away with the
        // program, so nothing has to remember the two names.
        GL.DeleteShader(Vertex);
        GL.DeleteShader(Fragment);
        GLint bLinked = GL_FALSE;
        GL.GetProgramiv(Program.Id, GL_LINK_STATUS, &bLinked);
        if (!bLinked)
        {
            char Log[2048] = {};
            GL.GetProgramInfoLog(Program.Id, sizeof(Log) - 1, nullptr, Log);
            OutError = FString("shader program did not link: ") + Log;
            // Program.Id stays set after a failed link, and Shutdown deletes the program through
            // it.
            return false;
        }
        return true;
    }

    void CreateStreams()
    {
        // An identity transform in white lets a draw without an instance list use the same shader
        // and the same instanced call, with a count of one.
        FGpuInstance Identity{};
        FillRows(FTransform::Identity, Identity.Rows);
        Identity.Color[0] = Identity.Color[1] = Identity.Color[2] = Identity.Color[3] = 1.0f;
        GL.GenBuffers(1, &SingleInstanceBuffer);
        GL.BindBuffer(GL_ARRAY_BUFFER, SingleInstanceBuffer);
        GL.BufferData(GL_ARRAY_BUFFER, sizeof(Identity), &Identity, GL_STATIC_DRAW);

        GL.GenVertexArrays(1, &LineVertexArray);
        GL.GenBuffers(1, &LineBuffer);
        GL.BindVertexArray(LineVertexArray);
        // glVertexAttribPointer stores the currently bound array buffer in the vertex array, so
        // the buffer is bound first. Later BufferData calls on the same name refill it without
        // setting the pointers again.
        GL.BindBuffer(GL_ARRAY_BUFFER, LineBuffer);
        GL.EnableVertexAttribArray(0);
        // A line vertex is seven floats: position at byte 0 and colour at byte 12, 28 bytes in
        // all. DrawLines writes in this order and divides by 7 to count vertices.
        GL.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
        GL.EnableVertexAttribArray(1);
        GL.VertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float),
                               reinterpret_cast<const void*>(3 * sizeof(float)));

        GL.GenVertexArrays(1, &CanvasVertexArray);
        GL.GenBuffers(1, &CanvasBuffer);
        GL.BindVertexArray(CanvasVertexArray);
        GL.BindBuffer(GL_ARRAY_BUFFER, CanvasBuffer);
        for (GLuint Slot = 0; Slot < 3; ++Slot)
        {
            GL.EnableVertexAttribArray(Slot);
        }
        // A canvas vertex is eight floats: position at byte 0, UV at 8 and colour at 16, 32 bytes
        // in all. Push in DrawCanvas has to write the same order.
        GL.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
        GL.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                               reinterpret_cast<const void*>(2 * sizeof(float)));
        GL.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                               reinterpret_cast<const void*>(4 * sizeof(float)));
        GL.BindVertexArray(0);
    }

    // ---- Targets ------------------------------------------------------------------

    void FreeTarget(FRenderTarget& Target)
    {
        if (Target.Framebuffer)
        {
            GL.DeleteFramebuffers(1, &Target.Framebuffer);
            GL.DeleteTextures(1, &Target.Color);
            GL.DeleteRenderbuffers(1, &Target.Depth);
        }
        Target = FRenderTarget();
    }

    // Keeps the existing target while the size matches, so steady frames allocate nothing; any
    // other size frees it and builds a new one. If the framebuffer is incomplete the target is
    // left empty and false is returned. It expects sides of at least 1, which the callers ensure.
    bool PrepareTarget(FRenderTarget& Target, int32 Width, int32 Height)
    {
        if (Target.Framebuffer && Target.Width == Width && Target.Height == Height)
        {
            return true;
        }
        FreeTarget(Target);
        GL.GenTextures(1, &Target.Color);
        GL.BindTexture(GL_TEXTURE_2D, Target.Color);
        GL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Width, Height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter expects mipmaps, which this texture does not have.
        GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        GL.GenRenderbuffers(1, &Target.Depth);
        GL.BindRenderbuffer(GL_RENDERBUFFER, Target.Depth);
        GL.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, Width, Height);
        GL.GenFramebuffers(1, &Target.Framebuffer);
        GL.BindFramebuffer(GL_FRAMEBUFFER, Target.Framebuffer);
        GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Target.Color, 0);
        GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, Target.Depth);
        Target.Width = Width;
        Target.Height = Height;
        if (GL.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        {
            FreeTarget(Target);
            return false;
        }
        return true;
    }

    // Copies the target's colour into OutImage with the top row first, or returns false without
    // touching the image when the target does not exist. Reading waits for the GPU to finish
    // drawing into it.
    bool ReadTarget(const FRenderTarget& Target, FImage& OutImage)
    {
        if (!Target.Framebuffer)
        {
            return false;
        }
        std::vector<FColor> Rows(size_t(Target.Width) * size_t(Target.Height));
        GL.BindFramebuffer(GL_READ_FRAMEBUFFER, Target.Framebuffer);
        GL.ReadBuffer(GL_COLOR_ATTACHMENT0);
        // Pixels are four bytes wide, so rows at this alignment carry no padding and match the
        // tightly packed vector.
        GL.PixelStorei(GL_PACK_ALIGNMENT, 4);
        GL.ReadPixels(0, 0, Target.Width, Target.Height, GL_BGRA, GL_UNSIGNED_BYTE, Rows.data());
        // GL's rows run bottom-up.
        OutImage.Init(Target.Width, Target.Height);
        for (int32 Row = 0; Row < Target.Height; ++Row)
        {
            // With a height of 3, image row 0 comes from GL row 2, row 1 from row 1 and row 2 from
            // row 0.
            std::memcpy(&OutImage.Pixels[size_t(Row) * size_t(Target.Width)],
                        &Rows[size_t(Target.Height - 1 - Row) * size_t(Target.Width)],
                        size_t(Target.Width) * sizeof(FColor));
        }
        return true;
    }

    // ---- Resources ----------------------------------------------------------------

    void FreeMesh(FGpuMesh& Mesh)
    {
        if (Mesh.VertexArray)
        {
            GL.DeleteVertexArrays(1, &Mesh.VertexArray);
            GL.DeleteBuffers(1, &Mesh.VertexBuffer);
            GL.DeleteBuffers(1, &Mesh.IndexBuffer);
        }
        Mesh.VertexArray = Mesh.VertexBuffer = Mesh.IndexBuffer = 0;
    }

    // Returns the up-to-date GPU copy, or null when the mesh has nothing drawable. Source must not
    // be null. The pointer refers to a map entry: it survives later insertions but not the entry's
    // removal in Sweep, so it must not be kept across frames.
    FGpuMesh* GetMesh(const std::shared_ptr<const FRenderMesh>& Source)
    {
        FGpuMesh& Mesh = Meshes[Source.get()];
        if (!SameObject(Mesh.Source, Source))
        {
            FreeMesh(Mesh);
            Mesh = FGpuMesh();
            Mesh.Source = Source;
        }
        // The VertexArray test forces the first upload even if the source's revision equals the
        // zero a new entry starts with.
        if (Mesh.Revision == Source->GetRevision() && Mesh.VertexArray)
        {
            return Mesh.bValid ? &Mesh : nullptr;
        }
        Mesh.Revision = Source->GetRevision();
        Mesh.bValid = Source->IsValid() && !Source->Indices.empty();
        Mesh.Sections = Source->Sections;
        Mesh.LocalBounds = Source->GetBounds();
        if (!Mesh.VertexArray)
        {
            GL.GenVertexArrays(1, &Mesh.VertexArray);
            GL.GenBuffers(1, &Mesh.VertexBuffer);
            GL.GenBuffers(1, &Mesh.IndexBuffer);
            GL.BindVertexArray(Mesh.VertexArray);
            GL.BindBuffer(GL_ARRAY_BUFFER, Mesh.VertexBuffer);
            GL.EnableVertexAttribArray(AttrPosition);
            GL.VertexAttribPointer(AttrPosition, 3, GL_FLOAT, GL_FALSE, sizeof(FRenderVertex), nullptr);
            GL.EnableVertexAttribArray(AttrNormal);
            GL.VertexAttribPointer(AttrNormal, 3, GL_FLOAT, GL_FALSE, sizeof(FRenderVertex),
                                   reinterpret_cast<const void*>(offsetof(FRenderVertex, Normal)));
            for (GLuint Slot = AttrRow0; Slot <= AttrColor; ++Slot)
            {
                GL.EnableVertexAttribArray(Slot);
                // Divisor 1 makes these slots advance once per instance instead of once per
                // vertex. Their pointers are left unset here, because the instance buffer differs
                // from draw to draw and DrawScene sets them each time.
                GL.VertexAttribDivisor(Slot, 1);
            }
            // The index buffer binding is part of the vertex array's state, so binding the array
            // later brings it back. The array buffer binding is not, which is why the vertex
            // buffer is bound again before its upload.
            GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, Mesh.IndexBuffer);
        }
        else
        {
            GL.BindVertexArray(Mesh.VertexArray);
        }
        if (Mesh.bValid)
        {
            GL.BindBuffer(GL_ARRAY_BUFFER, Mesh.VertexBuffer);
            GL.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(Source->Vertices.size() * sizeof(FRenderVertex)),
                          Source->Vertices.data(), GL_STATIC_DRAW);
            GL.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(Source->Indices.size() * sizeof(uint32)),
                          Source->Indices.data(), GL_STATIC_DRAW);
        }
        // Unbinding keeps a later index buffer binding from changing this mesh's vertex array.
        GL.BindVertexArray(0);
        return Mesh.bValid ? &Mesh : nullptr;
    }

    // Converts the instances to the GPU layout and uploads the whole list when the revision
    // changes; there is no partial update. Source must not be null, and the pointer is subject to
    // Sweep as in GetMesh.
    FGpuInstances* GetInstances(const std::shared_ptr<const FRenderInstanceBuffer>& Source)
    {
        FGpuInstances& Entry = InstanceBuffers[Source.get()];
        if (!SameObject(Entry.Source, Source))
        {
            if (Entry.Buffer)
            {
                GL.DeleteBuffers(1, &Entry.Buffer);
            }
            Entry = FGpuInstances();
            Entry.Source = Source;
        }
        if (!Entry.Buffer)
        {
            GL.GenBuffers(1, &Entry.Buffer);
        }
        // A new entry has revision 0 and Count 0, so revision 0 stands for nothing uploaded yet,
        // and DrawScene skips a draw whose count is 0.
        if (Entry.Revision != Source->GetRevision())
        {
            Entry.Revision = Source->GetRevision();
            std::vector<FGpuInstance> Data(Source->GetInstances().size());
            for (size_t Index = 0; Index < Data.size(); ++Index)
            {
                const FRenderInstance& Instance = Source->GetInstances()[Index];
                FillRows(Instance.Transform, Data[Index].Rows);
                const FLinearColor Color = SafeColor(Instance.Color);
                Data[Index].Color[0] = Color.R;
                Data[Index].Color[1] = Color.G;
                Data[Index].Color[2] = Color.B;
                Data[Index].Color[3] = Color.A;
            }
            Entry.Count = int32(Data.size());
            GL.BindBuffer(GL_ARRAY_BUFFER, Entry.Buffer);
            GL.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(Data.size() * sizeof(FGpuInstance)), Data.data(),
                          GL_STATIC_DRAW);
        }
        return &Entry;
    }

    // Adds up the mesh's box under each instance transform. The result is still in the draw's
    // frame, so DrawScene applies the component transform afterwards and a moving component does
    // not cause a rebuild. One mesh is remembered at a time; a buffer shared by two meshes is
    // recomputed at each switch between them.
    const FBox& GetInstanceBounds(FGpuInstances& Entry, const FRenderInstanceBuffer& Source, const FRenderMesh& Mesh,
                                  const FGpuMesh& Gpu)
    {
        if (Entry.BoundsMesh != &Mesh || Entry.BoundsMeshRevision != Gpu.Revision ||
            Entry.BoundsRevision != Source.GetRevision())
        {
            Entry.BoundsMesh = &Mesh;
            Entry.BoundsMeshRevision = Gpu.Revision;
            Entry.BoundsRevision = Source.GetRevision();
            Entry.Bounds = FBox();
            for (const FRenderInstance& Instance : Source.GetInstances())
            {
                Entry.Bounds += Gpu.LocalBounds.TransformBy(Instance.Transform);
            }
        }
        return Entry.Bounds;
    }

    // Uploads on first use and on a new revision. Filter and bSRGB are read at the same time, so
    // changing them without a new revision has no effect on the copy.
    FGpuTexture* GetTexture(const std::shared_ptr<const FRenderTexture>& Source)
    {
        FGpuTexture& Entry = Textures[Source.get()];
        if (!SameObject(Entry.Source, Source))
        {
            if (Entry.Texture)
            {
                GL.DeleteTextures(1, &Entry.Texture);
            }
            Entry = FGpuTexture();
            Entry.Source = Source;
        }
        if (!Entry.Texture || Entry.Revision != Source->GetRevision())
        {
            if (!Entry.Texture)
            {
                GL.GenTextures(1, &Entry.Texture);
            }
            Entry.Revision = Source->GetRevision();
            Entry.bSRGB = Source->bSRGB;
            ++TextureUploads;
            GL.BindTexture(GL_TEXTURE_2D, Entry.Texture);
            GL.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
            // The storage is plain RGBA8 for sRGB and linear sources alike, so GL does no
            // conversion when sampling; DrawCanvas passes the difference to the shader as the
            // mode.
            GL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Source->GetSizeX(), Source->GetSizeY(), 0, GL_BGRA,
                          GL_UNSIGNED_BYTE, Source->GetPixels().data());
            const GLint Filter = Source->Filter == ETextureFilter::Nearest ? GL_NEAREST : GL_LINEAR;
            GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, Filter);
            GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, Filter);
            GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        return &Entry;
    }

    // Matches the page textures to the font atlas: surplus pages are deleted, new ones allocated,
    // and pages with a changed revision uploaded whole. It has to run after the frame's text is
    // laid out, since layout can add glyphs and pages.
    void SyncGlyphPages()
    {
        const int32 Count = Fonts ? Fonts->GetNumAtlasPages() : 0;
        while (int32(GlyphPages.size()) > Count)
        {
            GL.DeleteTextures(1, &GlyphPages.back().Texture);
            GlyphPages.pop_back();
        }
        // Pages hold one byte per texel, so rows are read without padding whatever their width.
        // The alignment is put back to 4 at the end.
        GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int32 Page = 0; Page < Count; ++Page)
        {
            if (Page >= int32(GlyphPages.size()))
            {
                // The texture is allocated without contents; the revision check that follows fills
                // it once the atlas page's revision is no longer 0.
                FGpuGlyphPage& Fresh = GlyphPages.emplace_back();
                GL.GenTextures(1, &Fresh.Texture);
                GL.BindTexture(GL_TEXTURE_2D, Fresh.Texture);
                GL.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, FFontLibrary::AtlasPageSize, FFontLibrary::AtlasPageSize, 0,
                              GL_RED, GL_UNSIGNED_BYTE, nullptr);
                GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            }
            FGpuGlyphPage& Target = GlyphPages[size_t(Page)];
            if (Target.Revision != Fonts->GetAtlasPageRevision(Page))
            {
                Target.Revision = Fonts->GetAtlasPageRevision(Page);
                GL.BindTexture(GL_TEXTURE_2D, Target.Texture);
                GL.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, FFontLibrary::AtlasPageSize, FFontLibrary::AtlasPageSize,
                                 GL_RED, GL_UNSIGNED_BYTE, Fonts->GetAtlasPagePixels(Page));
            }
        }
        GL.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }

    // Frees the GPU copies of resources nobody holds any more.
    void Sweep()
    {
        for (auto It = Meshes.begin(); It != Meshes.end();)
        {
            if (It->second.Source.expired())
            {
                FreeMesh(It->second);
                It = Meshes.erase(It);
            }
            else
            {
                ++It;
            }
        }
        for (auto It = InstanceBuffers.begin(); It != InstanceBuffers.end();)
        {
            if (It->second.Source.expired())
            {
                GL.DeleteBuffers(1, &It->second.Buffer);
                It = InstanceBuffers.erase(It);
            }
            else
            {
                ++It;
            }
        }
        for (auto It = Textures.begin(); It != Textures.end();)
        {
            if (It->second.Source.expired())
            {
                GL.DeleteTextures(1, &It->second.Texture);
                It = Textures.erase(It);
            }
            else
            {
                ++It;
            }
        }
    }

    // ---- Scene --------------------------------------------------------------------

    void DrawScene(const FRenderScene& Scene, int32 Width, int32 Height)
    {
        const FSceneViewMatrices View(Scene.View, Width, Height);
        // Exposure is in stops: a bias of 1 doubles the light and -1 halves it. The clamp keeps
        // the factor between 1/65536 and 65536, and a non-finite bias counts as 0.
        const float Exposure = std::isfinite(Scene.ExposureBias)
                                   ? std::exp2(std::clamp(Scene.ExposureBias, -16.0f, 16.0f))
                                   : 1.0f;
        const bool bFog = Scene.Fog.bEnabled && std::isfinite(Scene.Fog.Density) && Scene.Fog.Density > 0.0f;
        const FLinearColor FogColor = SafeColor(Scene.Fog.InscatteringColor);
        // With fog on, the background takes the fog colour, the same one sent in uFog, so the two
        // agree.
        const FLinearColor Background = bFog ? FogColor : SafeColor(Scene.BackgroundColor);

        GL.Viewport(0, 0, Width, Height);
        // A clear bypasses the fragment shader, so exposure, tone curve and encoding are applied
        // here on the CPU.
        GL.ClearColor(EncodeChannel(TonemapChannel(Background.R * Exposure)),
                      EncodeChannel(TonemapChannel(Background.G * Exposure)),
                      EncodeChannel(TonemapChannel(Background.B * Exposure)), 1.0f);
        GL.ClearDepth(1.0);
        // Clearing depth obeys the depth mask, so writing has to be enabled before the clear.
        GL.DepthMask(GL_TRUE);
        GL.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        GL.Enable(GL_DEPTH_TEST);
        GL.DepthFunc(GL_LESS);
        GL.Disable(GL_BLEND);
        GL.Enable(GL_CULL_FACE);
        GL.CullFace(GL_BACK);

        // Lights.
        const std::vector<FVisiblePointLight> Lights = GatherVisiblePointLights(Scene, View);
        std::vector<float> LightPositions;
        std::vector<float> LightColors;
        for (const FVisiblePointLight& Light : Lights)
        {
            const FLinearColor Color = SafeColor(Light.Color);
            // An intensity of 5000 becomes 80000 here; at 200 cm, dividing by 40000 leaves 2.
            const float Scale = Light.Intensity * PointLightScale;
            LightPositions.insert(LightPositions.end(),
                                  {Light.Location.X, Light.Location.Y, Light.Location.Z, Light.Radius});
            LightColors.insert(LightColors.end(), {Color.R * Scale, Color.G * Scale, Color.B * Scale});
        }
        std::vector<float> DirectionalDirections;
        std::vector<float> DirectionalColors;
        for (const FRenderDirectionalLight& Light : Scene.DirectionalLights)
        {
            const FVector Direction = Light.Direction.GetSafeNormal();
            // Three floats are stored per accepted light, so the limit of four is reached at size
            // 12 and a fifth light is passed over. Hidden lights and those without a usable
            // direction or intensity are skipped before they take up a slot.
            if (Light.bHidden || !std::isfinite(Light.Intensity) || Direction.IsZero() ||
                int32(DirectionalColors.size()) >= 3 * MaxDirectionalLights)
            {
                continue;
            }
            const FLinearColor Color = SafeColor(Light.Color);
            DirectionalDirections.insert(DirectionalDirections.end(), {Direction.X, Direction.Y, Direction.Z});
            DirectionalColors.insert(DirectionalColors.end(), {Color.R * Light.Intensity,
                                                               Color.G * Light.Intensity, Color.B * Light.Intensity});
        }
        const FLinearColor Sky = SafeColor(Scene.SkyLight.Color);
        const float SkyIntensity = std::isfinite(Scene.SkyLight.Intensity) ? Scene.SkyLight.Intensity : 0.0f;

        FProgram& P = MeshProgram;
        GL.UseProgram(P.Id);
        GL.UniformMatrix4fv(P.Find(GL, "uViewProjection"), 1, GL_FALSE, View.GetViewProjectionMatrix().M);
        GL.Uniform3f(P.Find(GL, "uCameraPosition"), Scene.View.Location.X, Scene.View.Location.Y,
                     Scene.View.Location.Z);
        GL.Uniform3f(P.Find(GL, "uAmbient"), Sky.R * SkyIntensity, Sky.G * SkyIntensity, Sky.B * SkyIntensity);
        GL.Uniform1i(P.Find(GL, "uNumPointLights"), GLint(Lights.size()));
        if (!Lights.empty())
        {
            GL.Uniform4fv(P.Find(GL, "uPointLights"), GLsizei(Lights.size()), LightPositions.data());
            GL.Uniform3fv(P.Find(GL, "uPointColors"), GLsizei(Lights.size()), LightColors.data());
        }
        const GLsizei NumDirectional = GLsizei(DirectionalColors.size() / 3);
        GL.Uniform1i(P.Find(GL, "uNumDirectionalLights"), NumDirectional);
        if (NumDirectional > 0)
        {
            GL.Uniform3fv(P.Find(GL, "uDirectionalDirections"), NumDirectional, DirectionalDirections.data());
            GL.Uniform3fv(P.Find(GL, "uDirectionalColors"), NumDirectional, DirectionalColors.data());
        }
        // Fog density is given per metre; the shader measures in centimetres.
        GL.Uniform4f(P.Find(GL, "uFog"), FogColor.R, FogColor.G, FogColor.B, bFog ? Scene.Fog.Density / 100.0f : 0.0f);
        GL.Uniform1f(P.Find(GL, "uExposure"), Exposure);

        Stats.PointLightsUsed = int32(Lights.size());
        Stats.MeshDrawCalls = 0;
        Stats.InstancesDrawn = 0;

        const FRenderMaterial DefaultMaterial;
        // These locations are fetched before the loop because Find builds a string and hashes it
        // on each call, and the values are set again for each section.
        const GLint ComponentLocation = P.Find(GL, "uComponent");
        const GLint BaseColorLocation = P.Find(GL, "uBaseColor");
        const GLint EmissiveLocation = P.Find(GL, "uEmissiveColor");
        // The flags run parallel to Scene.Meshes, so hidden, empty and culled draws keep a 0 at
        // their own index.
        DrawnMeshes.assign(Scene.Meshes.size(), 0);
        for (size_t DrawIndex = 0; DrawIndex < Scene.Meshes.size(); ++DrawIndex)
        {
            const FRenderMeshDraw& Draw = Scene.Meshes[DrawIndex];
            if (Draw.bHidden || !Draw.Mesh)
            {
                continue;
            }
            FGpuMesh* Mesh = GetMesh(Draw.Mesh);
            if (!Mesh)
            {
                continue;
            }
            GLuint InstanceBuffer = SingleInstanceBuffer;
            int32 InstanceCount = 1;
            FBox Bounds = Mesh->LocalBounds;
            if (Draw.Instances)
            {
                FGpuInstances* Instances = GetInstances(Draw.Instances);
                InstanceBuffer = Instances->Buffer;
                InstanceCount = Instances->Count;
                Bounds = GetInstanceBounds(*Instances, *Draw.Instances, *Draw.Mesh, *Mesh);
            }
            if (InstanceCount <= 0 || !Bounds.bIsValid)
            {
                continue;
            }
            // Whole draws outside the view are skipped.
            const FBox WorldBounds = Bounds.TransformBy(Draw.Transform);
            // The box is tested through a sphere whose radius is the length of its extent: (3, 4,
            // 12) gives 13. The sphere is looser than the box, so some draws just outside the view
            // still go through.
            if (!View.IsSphereVisible(WorldBounds.GetCenter(), WorldBounds.GetExtent().Size()))
            {
                continue;
            }
            DrawnMeshes[DrawIndex] = 1;
            const FRenderMatrix Component = ToMatrix(Draw.Transform);
            // A mirroring transform turns the winding over.
            GL.FrontFace(Determinant3(Component) < 0.0f ? GL_CCW : GL_CW);
            GL.UniformMatrix4fv(ComponentLocation, 1, GL_FALSE, Component.M);

            GL.BindVertexArray(Mesh->VertexArray);
            GL.BindBuffer(GL_ARRAY_BUFFER, InstanceBuffer);
            for (GLuint Row = 0; Row < 3; ++Row)
            {
                // The pointer call records the buffer bound at this moment in the bound vertex
                // array, so both bindings above must come first. The rows start at bytes 0, 16 and
                // 32, the colour at 48.
                GL.VertexAttribPointer(AttrRow0 + Row, 4, GL_FLOAT, GL_FALSE, sizeof(FGpuInstance),
                                       reinterpret_cast<const void*>(Row * 4 * sizeof(float)));
            }
            GL.VertexAttribPointer(AttrColor, 4, GL_FLOAT, GL_FALSE, sizeof(FGpuInstance),
                                   reinterpret_cast<const void*>(offsetof(FGpuInstance, Color)));
            for (const FRenderMeshSection& Section : Mesh->Sections)
            {
                if (Section.NumIndices == 0)
                {
                    continue;
                }
                const size_t Slot = size_t(Section.MaterialIndex);
                // A negative index turns into a huge number in the cast, so the sign is tested on
                // the original value. A section with no matching material falls back to the
                // default one.
                const bool bHasSlot = Section.MaterialIndex >= 0 && Slot < Draw.Materials.size();
                const FRenderMaterial& Material = bHasSlot ? Draw.Materials[Slot] : DefaultMaterial;
                const FLinearColor Base = SafeColor(Material.BaseColor);
                const FLinearColor Emissive = SafeColor(Material.EmissiveColor);
                GL.Uniform3f(BaseColorLocation, Base.R, Base.G, Base.B);
                GL.Uniform3f(EmissiveLocation, Emissive.R, Emissive.G, Emissive.B);
                // With an index buffer bound, the pointer argument is a byte offset: a FirstIndex
                // of 300 becomes 1200.
                GL.DrawElementsInstanced(GL_TRIANGLES, GLsizei(Section.NumIndices), GL_UNSIGNED_INT,
                                         reinterpret_cast<const void*>(size_t(Section.FirstIndex) * sizeof(uint32)),
                                         InstanceCount);
                // Counted per section: a mesh with two sections and ten instances adds 2 calls and
                // 20 instances.
                ++Stats.MeshDrawCalls;
                Stats.InstancesDrawn += InstanceCount;
            }
        }
        GL.BindVertexArray(0);
        GL.FrontFace(GL_CW);

        // Ordinary lines are drawn first against the depth of the meshes. Foreground lines follow
        // with the depth test off, so they cover both.
        DrawLines(Scene, View, false);
        DrawLines(Scene, View, true);
        GL.Disable(GL_CULL_FACE);
        GL.Disable(GL_DEPTH_TEST);
    }

    // Draws each line as a flat ribbon of two triangles turned towards the camera. Called once per
    // layer by DrawScene, it skips lines of the other layer and returns without touching GL when
    // none remain.
    void DrawLines(const FRenderScene& Scene, const FSceneViewMatrices& View, bool bForeground)
    {
        std::vector<float> Vertices;
        // One pixel's width in world units at a distance ahead of the camera.
        const float PixelPerDistance = 2.0f * View.GetTanHalfFOVX() / float(View.GetWidth());
        for (const FRenderLine& Line : Scene.Lines)
        {
            if (Line.bForeground != bForeground)
            {
                continue;
            }
            const FVector Along = Line.End - Line.Start;
            const FVector Mid = (Line.Start + Line.End) * 0.5f;
            // A NaN or infinity in any coordinate carries through the sum, so one test covers all
            // six. Lines too short to have a direction are dropped too.
            if (Along.IsNearlyZero(1e-4f) || !std::isfinite(Along.X + Along.Y + Along.Z + Mid.X + Mid.Y + Mid.Z))
            {
                continue;
            }
            // The ribbon widens at right angles to both the line and the direction to the camera.
            // The product vanishes when the line points straight at the camera; the camera's up
            // axis is then used instead, and its right axis if the line runs along up as well.
            FVector Side = FVector::CrossProduct(Along, View.GetViewLocation() - Mid).GetSafeNormal();
            if (Side.IsZero())
            {
                FVector Forward, Right, Up;
                Scene.View.Rotation.GetAxes(Forward, Right, Up);
                Side = FVector::CrossProduct(Along, Up).GetSafeNormal();
                if (Side.IsZero())
                {
                    Side = Right;
                }
            }
            const float Thickness = std::isfinite(Line.Thickness) ? std::max(Line.Thickness, 0.0f) : 0.0f;
            const auto HalfWidth = [&](const FVector& Point) {
                // Points nearer than the near plane, or behind the camera, count as lying on it,
                // which keeps the width from becoming zero or negative.
                const float Ahead = std::max(View.WorldToCamera(Point).X, View.GetNearClip());
                // The ribbon is at least one pixel wide. At 500 ahead in the example above, a
                // thickness of 0 gives a half-width of 0.5 units, one pixel in total. Each end has
                // its own width, so a long line tapers with distance.
                return std::max(0.5f * Thickness, 0.5f * Ahead * PixelPerDistance);
            };
            const FVector SideA = Side * HalfWidth(Line.Start);
            const FVector SideB = Side * HalfWidth(Line.End);
            const FLinearColor C = SafeColor(Line.Color);
            const FVector Corners[6] = {Line.Start - SideA, Line.End - SideB, Line.End + SideB,
                                        Line.Start - SideA, Line.End + SideB, Line.Start + SideA};
            for (const FVector& Corner : Corners)
            {
                Vertices.insert(Vertices.end(), {Corner.X, Corner.Y, Corner.Z, C.R, C.G, C.B, C.A});
            }
        }
        if (Vertices.empty())
        {
            return;
        }
        // With culling off, the ribbon's winding does not matter.
        GL.Disable(GL_CULL_FACE);
        if (bForeground)
        {
            GL.Disable(GL_DEPTH_TEST);
        }
        else
        {
            GL.Enable(GL_DEPTH_TEST);
        }
        GL.UseProgram(LineProgram.Id);
        GL.UniformMatrix4fv(LineProgram.Find(GL, "uViewProjection"), 1, GL_FALSE, View.GetViewProjectionMatrix().M);
        GL.BindVertexArray(LineVertexArray);
        GL.BindBuffer(GL_ARRAY_BUFFER, LineBuffer);
        GL.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(Vertices.size() * sizeof(float)), Vertices.data(), GL_STREAM_DRAW);
        GL.DrawArrays(GL_TRIANGLES, 0, GLsizei(Vertices.size() / 7));
        GL.BindVertexArray(0);
    }

    // ---- Canvas -------------------------------------------------------------------

    void DrawCanvas(const FCanvas& Canvas, int32 Width, int32 Height)
    {
        Stats.CanvasDrawCalls = 0;
        if (Fonts)
        {
            // Trimming comes ahead of the layout, because the quads gathered below keep page
            // numbers and UVs that must hold until they are drawn.
            Fonts->TrimAtlas();
        }
        std::vector<float> Vertices;
        std::vector<FCanvasBatch> Batches;
        std::vector<FGlyphQuad> Quads;
        // Glyph quads name their page; textures are resolved after the atlas is synced.
        constexpr GLuint GlyphPageTag = 0x80000000u;

        // Starts a new batch unless the last one has the same state and ends where the next vertex
        // goes. Two neighbouring rectangles with one texture and blend mode share a batch of 12
        // vertices. Merging with the last batch alone keeps the painting order.
        const auto Open = [&](int32 Mode, GLuint Texture, ECanvasBlendMode Blend) {
            const GLint First = GLint(Vertices.size() / 8);
            if (!Batches.empty())
            {
                FCanvasBatch& Last = Batches.back();
                if (Last.Mode == Mode && Last.Texture == Texture && Last.BlendMode == Blend &&
                    Last.First + Last.Count == First)
                {
                    return;
                }
            }
            Batches.push_back({First, 0, Mode, Texture, Blend});
        };
        // Adds to the last batch, so Open must have been called before it.
        const auto Push = [&](const FVector2D& Position, const FVector2D& UV, const FLinearColor& Color) {
            Vertices.insert(Vertices.end(), {Position.X, Position.Y, UV.X, UV.Y, Color.R, Color.G, Color.B, Color.A});
            ++Batches.back().Count;
        };

        for (const FCanvasItem& Item : Canvas.GetItems())
        {
            if (Item.Kind == ECanvasItemKind::Triangles)
            {
                int32 Mode = 0;
                GLuint Texture = 0;
                if (Item.Texture)
                {
                    const FGpuTexture* Gpu = GetTexture(Item.Texture);
                    Mode = Gpu->bSRGB ? 1 : 2;
                    Texture = Gpu->Texture;
                }
                Open(Mode, Texture, Item.BlendMode);
                for (const FCanvasTriangle& Triangle : Item.Triangles)
                {
                    for (const FCanvasVertex* V : {&Triangle.V0, &Triangle.V1, &Triangle.V2})
                    {
                        Push(V->Position, V->UV, SafeColor(V->Color));
                    }
                }
            }
            else if (Fonts)
            {
                // Laying out text may place new glyphs in the atlas, whose page may have no
                // texture yet; the batch therefore stores the page number.
                Fonts->LayoutText(Item.Text, Item.Font, Quads);
                // Text sits on whole pixels, so glyph coverage maps texel to pixel.
                const FVector2D Origin(std::round(Item.Position.X), std::round(Item.Position.Y));
                const FLinearColor Color = SafeColor(Item.Color);
                for (const FGlyphQuad& Q : Quads)
                {
                    // Called per glyph because one string may span several pages. The high bit
                    // marks the value as a page number, and the draw loop strips it again.
                    Open(3, GlyphPageTag | GLuint(Q.Page), ECanvasBlendMode::Translucent);
                    const FVector2D P0 = Origin + FVector2D(Q.X0, Q.Y0);
                    const FVector2D P1 = Origin + FVector2D(Q.X1, Q.Y1);
                    // Two triangles share the diagonal from P0 to P1: P0, the other corner on P0's
                    // Y, P1, then P0, P1, the other corner on P0's X.
                    Push(P0, {Q.U0, Q.V0}, Color);
                    Push({P1.X, P0.Y}, {Q.U1, Q.V0}, Color);
                    Push(P1, {Q.U1, Q.V1}, Color);
                    Push(P0, {Q.U0, Q.V0}, Color);
                    Push(P1, {Q.U1, Q.V1}, Color);
                    Push({P0.X, P1.Y}, {Q.U0, Q.V1}, Color);
                }
            }
        }
        if (Fonts)
        {
            SyncGlyphPages();
        }
        if (Vertices.empty())
        {
            return;
        }

        GL.Viewport(0, 0, Width, Height);
        GL.Disable(GL_DEPTH_TEST);
        GL.Disable(GL_CULL_FACE);
        FProgram& P = CanvasProgram;
        GL.UseProgram(P.Id);
        // The shader gets the canvas's own size, which need not equal the Width and Height of the
        // viewport.
        GL.Uniform2f(P.Find(GL, "uCanvasSize"), float(Canvas.GetSizeX()), float(Canvas.GetSizeY()));
        GL.Uniform1i(P.Find(GL, "uTexture"), 0);
        GL.ActiveTexture(GL_TEXTURE0);
        GL.BindVertexArray(CanvasVertexArray);
        GL.BindBuffer(GL_ARRAY_BUFFER, CanvasBuffer);
        GL.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(Vertices.size() * sizeof(float)), Vertices.data(), GL_STREAM_DRAW);
        const GLint ModeLocation = P.Find(GL, "uMode");
        const GLint OpaqueLocation = P.Find(GL, "uOpaque");
        for (const FCanvasBatch& Batch : Batches)
        {
            // An item without triangles opens a batch and adds nothing to it, so empty batches can
            // occur.
            if (Batch.Count == 0)
            {
                continue;
            }
            GLuint Texture = Batch.Texture;
            if (Batch.Mode == 3)
            {
                const size_t Page = size_t(Texture & ~GlyphPageTag);
                if (Page >= GlyphPages.size())
                {
                    continue;
                }
                Texture = GlyphPages[Page].Texture;
            }
            GL.BindTexture(GL_TEXTURE_2D, Texture);
            GL.Uniform1i(ModeLocation, Batch.Mode);
            const bool bOpaque = Batch.BlendMode == ECanvasBlendMode::Opaque;
            GL.Uniform1i(OpaqueLocation, bOpaque ? 1 : 0);
            if (bOpaque)
            {
                GL.Disable(GL_BLEND);
            }
            else
            {
                GL.Enable(GL_BLEND);
                // Colour is blended by the source's alpha, while the target's alpha is kept as it
                // was.
                GL.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
            }
            GL.DrawArrays(GL_TRIANGLES, Batch.First, Batch.Count);
            ++Stats.CanvasDrawCalls;
        }
        GL.Disable(GL_BLEND);
        GL.BindVertexArray(0);
    }

    // ---- Frames -------------------------------------------------------------------

    FIntPoint GetFrameSize() const
    {
        if (Settings.Mode == ERenderWindowMode::Window && Window)
        {
            int W = 0;
            int H = 0;
            SDL_GL_GetDrawableSize(Window, &W, &H);
            return FIntPoint(std::clamp(W, 1, MaxFrameSide), std::clamp(H, 1, MaxFrameSide));
        }
        return OffscreenSize;
    }

    // The shared path of RenderFrame and RenderToImage. It returns false when the target could not
    // be made; GL errors during drawing go into Stats.GLError and do not change the result.
    bool DrawInto(FRenderTarget& Target, const FRenderScene& Scene, const FCanvas* Canvas, int32 Width, int32 Height)
    {
        SDL_GL_MakeCurrent(Window, Context);
        if (!PrepareTarget(Target, Width, Height))
        {
            return false;
        }
        GL.BindFramebuffer(GL_FRAMEBUFFER, Target.Framebuffer);
        DrawScene(Scene, Width, Height);
        if (Canvas)
        {
            DrawCanvas(*Canvas, Width, Height);
        }
        // Keep the first error of the frame and drain the rest.
        Stats.GLError = GL.GetError();
        // The loop is bounded because a lost or broken context may go on reporting errors without
        // end.
        for (int32 Guard = 0; Guard < 16 && GL.GetError() != GL_NO_ERROR; ++Guard)
        {
        }
        return true;
    }
};

// Returns null with a message in OutError if any set-up step fails. A size of 0 becomes 1 and one
// of 10000 becomes 8192; this happens before Start, which uses the result for the window.
std::unique_ptr<FRenderer> FRenderer::Create(const FRendererSettings& Settings, FFontLibrary& Fonts, FString& OutError)
{
    auto Impl = std::make_unique<FImpl>();
    Impl->Settings = Settings;
    Impl->Fonts = &Fonts;
    Impl->OffscreenSize =
        FIntPoint(std::clamp(Settings.Width, 1, MaxFrameSide), std::clamp(Settings.Height, 1, MaxFrameSide));
    if (!Impl->Start(OutError))
    {
        return nullptr;
    }
    return std::unique_ptr<FRenderer>(new FRenderer(std::move(Impl)));
}

FRenderer::FRenderer(std::unique_ptr<FImpl> InImpl) : Impl(std::move(InImpl))
{
}

// Defined here, where FImpl is complete, because unique_ptr needs the full type to delete it.
// Destroying FImpl runs Shutdown.
FRenderer::~FRenderer() = default;

ERenderWindowMode FRenderer::GetMode() const
{
    return Impl->Settings.Mode;
}

FIntPoint FRenderer::GetFrameSize() const
{
    return Impl->GetFrameSize();
}

// The target is not resized here: the next RenderFrame asks for the size and PrepareTarget
// rebuilds it. In window mode the size the window really gets decides, which may differ from the
// request.
void FRenderer::SetFrameSize(int32 Width, int32 Height)
{
    Impl->OffscreenSize = FIntPoint(std::clamp(Width, 1, MaxFrameSide), std::clamp(Height, 1, MaxFrameSide));
    if (Impl->Settings.Mode == ERenderWindowMode::Window)
    {
        SDL_SetWindowSize(Impl->Window, Impl->OffscreenSize.X, Impl->OffscreenSize.Y);
    }
}

// Draws into FrameTarget and, in window mode, copies the result to the back buffer and swaps. If
// the target cannot be prepared nothing is shown for this call.
void FRenderer::RenderFrame(const FRenderScene& Scene, const FCanvas* Canvas)
{
    const FIntPoint Size = Impl->GetFrameSize();
    if (!Impl->DrawInto(Impl->FrameTarget, Scene, Canvas, Size.X, Size.Y))
    {
        return;
    }
    Impl->bHasFrame = true;
    if (Impl->Settings.Mode == ERenderWindowMode::Window)
    {
        FGlApi& GL = Impl->GL;
        GL.BindFramebuffer(GL_READ_FRAMEBUFFER, Impl->FrameTarget.Framebuffer);
        GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        GL.DrawBuffer(GL_BACK);
        // Source and destination are the same size and both run bottom-up, so this is a plain copy
        // without scaling or flipping.
        GL.BlitFramebuffer(0, 0, Size.X, Size.Y, 0, 0, Size.X, Size.Y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(Impl->Window);
    }
    Impl->Sweep();
}

// Reads FrameTarget rather than the window, whose back buffer is undefined after a swap. It
// returns false before the first successful frame.
bool FRenderer::ReadFrame(FImage& OutImage)
{
    if (!Impl->bHasFrame)
    {
        return false;
    }
    SDL_GL_MakeCurrent(Impl->Window, Impl->Context);
    return Impl->ReadTarget(Impl->FrameTarget, OutImage);
}

// Renders at a given size and reads the result back in one call. Sizes out of range are refused,
// not clamped, so the image has exactly the size asked for. GetStats and GetDrawnMeshes describe
// this capture afterwards, not the last frame.
bool FRenderer::RenderToImage(const FRenderScene& Scene, const FCanvas* Canvas, int32 Width, int32 Height,
                              FImage& OutImage)
{
    if (Width < 1 || Height < 1 || Width > MaxFrameSide || Height > MaxFrameSide)
    {
        return false;
    }
    // The read is skipped if drawing failed, so OutImage then stays as the caller passed it.
    const bool bDrawn = Impl->DrawInto(Impl->CaptureTarget, Scene, Canvas, Width, Height) &&
                        Impl->ReadTarget(Impl->CaptureTarget, OutImage);
    Impl->Sweep();
    return bDrawn;
}

// Blocks until the GPU has completed the commands issued so far, which makes it useful around
// timing.
void FRenderer::Finish()
{
    SDL_GL_MakeCurrent(Impl->Window, Impl->Context);
    Impl->GL.Finish();
}

SDL_Window* FRenderer::GetWindow() const
{
    return Impl->Window;
}

const FString& FRenderer::GetDeviceName() const
{
    return Impl->DeviceName;
}

// The reference stays bound to the renderer's own vector, which the next RenderFrame or
// RenderToImage overwrites; copy it to keep the result.
const std::vector<uint8>& FRenderer::GetDrawnMeshes() const
{
    return Impl->DrawnMeshes;
}

FRenderStats FRenderer::GetStats() const
{
    // Works on a copy: the per-draw numbers come from the last drawing, while the resident counts
    // are the map sizes at the time of the call. Meshes found unusable are counted as well, since
    // they keep an entry.
    FRenderStats Out = Impl->Stats;
    Out.ResidentMeshes = int32(Impl->Meshes.size());
    Out.ResidentInstanceBuffers = int32(Impl->InstanceBuffers.size());
    Out.ResidentTextures = int32(Impl->Textures.size());
    Out.GlyphPages = int32(Impl->GlyphPages.size());
    Out.TextureUploads = Impl->TextureUploads;
    return Out;
}
