// Keeps the UI library non-empty before the first view lands.
namespace zarem::ui { void ui_library_anchor() {} }
