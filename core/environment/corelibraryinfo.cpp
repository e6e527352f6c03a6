// Placeholder translation unit so the module links before its sources land.
namespace vorelle_environment_anchor {
int anchor = 0;
}
