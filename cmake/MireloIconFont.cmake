# mirelo_embed_icon_font(<target>)
# Embeds Debian's Font Awesome 4.7 font (fonts-font-awesome) in the target as ":/fonts/fontawesome-webfont.ttf",
# in a resource named "iconfont" (Q_INIT_RESOURCE(iconfont) where the target is a static library).
function(mirelo_embed_icon_font target)
    find_file(MIRELO_ICON_FONT fontawesome-webfont.ttf
        PATHS /usr/share/fonts/truetype/font-awesome /usr/share/fonts-font-awesome/fonts
        NO_DEFAULT_PATH REQUIRED)
    set(_qrc "${CMAKE_CURRENT_BINARY_DIR}/iconfont.qrc")
    file(CONFIGURE OUTPUT "${_qrc}" CONTENT [[<!DOCTYPE RCC>
<RCC version="1.0">
    <qresource prefix="/fonts">
        <file alias="fontawesome-webfont.ttf">@MIRELO_ICON_FONT@</file>
    </qresource>
</RCC>
]] @ONLY)
    target_sources(${target} PRIVATE "${_qrc}")
endfunction()
