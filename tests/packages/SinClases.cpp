// A loadable library that registers no class at all.
extern "C" int tabulo_sin_clases()
{
    return 0;
}
