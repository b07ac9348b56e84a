# mirelo_embed_font(<target> <resource name> <file name> <search paths>...)
# Embeds a font file found in the search paths in the target as ":/fonts/<file name>", in a resource of the given
# name (Q_INIT_RESOURCE(<resource name>) where the target is a static library).
function(mirelo_embed_font target resource file)
    string(MAKE_C_IDENTIFIER "MIRELO_FONT_${file}" _var)
    find_file(${_var} "${file}" PATHS ${ARGN} NO_DEFAULT_PATH REQUIRED)
    set(MIRELO_FONT_FILE "${${_var}}")
    set(MIRELO_FONT_ALIAS "${file}")
    set(_qrc "${CMAKE_CURRENT_BINARY_DIR}/${resource}.qrc")
    file(CONFIGURE OUTPUT "${_qrc}" CONTENT [[<!DOCTYPE RCC>
<RCC version="1.0">
    <qresource prefix="/fonts">
        <file alias="@MIRELO_FONT_ALIAS@">@MIRELO_FONT_FILE@</file>
    </qresource>
</RCC>
]] @ONLY)
    mirelo_add_resources(${target} "${_qrc}")
endfunction()

# mirelo_embed_icon_font(<target>)
# Embeds Debian's Font Awesome 4.7 font (fonts-font-awesome) as ":/fonts/fontawesome-webfont.ttf", resource "iconfont".
function(mirelo_embed_icon_font target)
    mirelo_embed_font(${target} iconfont fontawesome-webfont.ttf
        /usr/share/fonts/truetype/font-awesome /usr/share/fonts-font-awesome/fonts)
endfunction()

# mirelo_embed_app_font(<target>)
# Embeds Debian's Noto Sans (fonts-noto-core) as ":/fonts/NotoSans-Regular.ttf", resource "appfont".
function(mirelo_embed_app_font target)
    mirelo_embed_font(${target} appfont NotoSans-Regular.ttf /usr/share/fonts/truetype/noto)
endfunction()
