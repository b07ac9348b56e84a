// A shared library without plug-in entry points.
extern "C" int treeBareLibraryAnswer()
{
    return 42;
}
