// The floor the runner's whole-process start-up is measured against (bench/process_startup.cpp):
// SDL2 with an OpenGL 3.3 core context in a window of the given size, one shader program compiled
// and linked, one frame drawn, read back into the marker file and presented. The read-back and the
// marker are what the runner's frame capture does at the end of its first frame, so both
// programs are timed to the same point.
//   first_present WIDTH HEIGHT MARKER
#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char* const kVertexShader = R"(#version 330 core
void main()
{
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

const char* const kFragmentShader = R"(#version 330 core
out vec4 colour;
void main() { colour = vec4(0.2, 0.4, 0.6, 1.0); }
)";

GLuint CompiledShader(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    return compiled == GL_TRUE ? shader : 0;
}

// One program from the two shaders, or 0.
GLuint LinkedProgram()
{
    const GLuint vertex = CompiledShader(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = CompiledShader(GL_FRAGMENT_SHADER, kFragmentShader);
    if (vertex == 0 || fragment == 0) return 0;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE ? program : 0;
}

bool WriteMarker(const char* name, const std::vector<uint32_t>& pixels)
{
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(pixels.data(), sizeof(uint32_t), pixels.size(), file) == pixels.size();
    return std::fclose(file) == 0 && written;
}

// Draws, reads back and presents one frame; false when any step failed.
bool PresentOneFrame(SDL_Window* window, int width, int height, const char* marker)
{
    const GLuint program = LinkedProgram();
    if (program == 0) return false;
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (!WriteMarker(marker, pixels)) return false;
    SDL_GL_SwapWindow(window);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: first_present WIDTH HEIGHT MARKER\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    if (width <= 0 || height <= 0 || SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("first_present", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    const bool presented = context && PresentOneFrame(window, width, height, argv[3]);
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    return presented ? 0 : 1;
}
