<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AboutPageClass</name>
    <message>
        <source>关于</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>名称：Tunebridge 1.0</source>
        <translation>名称：Tunebridge 1.0</translation>
    </message>
    <message>
        <source>用途：同步电脑与设备上的音乐</source>
        <translation>用途：同步电脑与设备上的音乐</translation>
    </message>
    <message>
        <source>作者：Tunebridge 项目</source>
        <translation>作者：Tunebridge 项目</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>ConversionDialog</name>
    <message>
        <source>设备：%1</source>
        <translation>设备：%1</translation>
    </message>
    <message>
        <source>照原样复制</source>
        <translation>照原样复制</translation>
    </message>
    <message>
        <source>不缩小</source>
        <translation>不缩小</translation>
    </message>
    <message>
        <source>歌曲照原样复制，不花额外的时间。</source>
        <translation>歌曲照原样复制，不花额外的时间。</translation>
    </message>
    <message>
        <source>%1。每分钟音乐约 %2 MB；转换在复制时进行，使用所有处理器核心。</source>
        <translation>%1。每分钟音乐约 %2 MB；转换在复制时进行，使用所有处理器核心。</translation>
    </message>
    <message>
        <source>设备的转换方式</source>
        <translation>设备的转换方式</translation>
    </message>
    <message>
        <source>无法识别这个设备，不能为它记住转换方式。</source>
        <translation>无法识别这个设备，不能为它记住转换方式。</translation>
    </message>
    <message>
        <source>无法保存这个设备的转换方式。</source>
        <translation>无法保存这个设备的转换方式。</translation>
    </message>
    <message>
        <source>设备的转换方式(&amp;C)…</source>
        <translation>设备的转换方式(&amp;C)…</translation>
    </message>
    <message>
        <source>设备的转换方式(&amp;C)：%1…</source>
        <translation>设备的转换方式(&amp;C)：%1…</translation>
    </message>
</context>
<context>
    <name>ConversionDialogClass</name>
    <message>
        <source>设备的转换方式</source>
        <translation>设备的转换方式</translation>
    </message>
    <message>
        <source>无损歌曲(&amp;F)：</source>
        <translation>无损歌曲(&amp;F)：</translation>
    </message>
    <message>
        <source>质量(&amp;Q)：</source>
        <translation>质量(&amp;Q)：</translation>
    </message>
    <message>
        <source>其他格式的有损歌曲也转换(&amp;L)</source>
        <translation>其他格式的有损歌曲也转换(&amp;L)</translation>
    </message>
    <message>
        <source>封面最大边长(&amp;C)：</source>
        <translation>封面最大边长(&amp;C)：</translation>
    </message>
</context>
<context>
    <name>CopyResult</name>
    <message>
        <source>复制(&amp;C)</source>
        <translation>复制(&amp;C)</translation>
    </message>
    <message>
        <source>复制选中的行；没有选中时复制整个报告</source>
        <translation>复制选中的行；没有选中时复制整个报告</translation>
    </message>
    <message>
        <source>也复制这 %1 首没有歌词的歌曲</source>
        <translation>也复制这 %1 首没有歌词的歌曲</translation>
    </message>
    <message>
        <source>只复制歌曲本身，不要求歌词；其他复制仍按设置中的“忽略歌词”进行</source>
        <translation>只复制歌曲本身，不要求歌词；其他复制仍按设置中的“忽略歌词”进行</translation>
    </message>
</context>
<context>
    <name>CopyResultClass</name>
    <message>
        <source>复制结果</source>
        <translation>复制结果</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Ctrl+C 复制选中的行</source>
        <translation>Ctrl+C 复制选中的行</translation>
    </message>
    <message>
        <source>复制选中的行(&amp;C)</source>
        <translation>复制选中的行(&amp;C)</translation>
    </message>
</context>
<context>
    <name>LoadingPageClass</name>
    <message>
        <source>正在加载，请等待...</source>
        <translation>正在加载，请等待...</translation>
    </message>
    <message>
        <source>正在读取 %1</source>
        <translation>正在读取 %1</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>SettingsClass</name>
    <message>
        <source>设置</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;打开此选项将禁止程序检查外部lrc文件和歌词标签。如果您不需要程序复制歌词，请打开此选项。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;打开此选项将禁止程序检查外部lrc文件和歌词标签。如果您不需要程序复制歌词，请打开此选项。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>排序依据：</source>
        <translation>排序依据：</translation>
    </message>
    <message>
        <source>语言：</source>
        <translation>语言：</translation>
    </message>
    <message>
        <source>勾选后，复制时不再查找 .lrc 歌词文件，也不检查歌曲标签中的歌词：每首歌曲只复制音频文件。
不勾选时，既没有歌词文件、标签中也没有歌词的歌曲不会被复制。</source>
        <translation>勾选后，复制时不再查找 .lrc 歌词文件，也不检查歌曲标签中的歌词：每首歌曲只复制音频文件。
不勾选时，既没有歌词文件、标签中也没有歌词的歌曲不会被复制。</translation>
    </message>
    <message>
        <source>忽略歌词(&amp;I)</source>
        <translation>忽略歌词(&amp;I)</translation>
    </message>
    <message>
        <source>扫描时也读取所选文件夹的子文件夹中的歌曲。</source>
        <translation>扫描时也读取所选文件夹的子文件夹中的歌曲。</translation>
    </message>
    <message>
        <source>包括子文件夹(&amp;S)</source>
        <translation>包括子文件夹(&amp;S)</translation>
    </message>
    <message>
        <source>启动时重新打开上次使用的本地文件夹和设备文件夹；未连接的设备在下次刷新找到它时自动打开。</source>
        <translation>启动时重新打开上次使用的本地文件夹和设备文件夹；未连接的设备在下次刷新找到它时自动打开。</translation>
    </message>
    <message>
        <source>启动时重新打开上次的文件夹(&amp;P)</source>
        <translation>启动时重新打开上次的文件夹(&amp;P)</translation>
    </message>
    <message>
        <source>标题(&amp;T)</source>
        <translation>标题(&amp;T)</translation>
    </message>
    <message>
        <source>艺术家(&amp;A)</source>
        <translation>艺术家(&amp;A)</translation>
    </message>
    <message>
        <source>专辑(&amp;B)</source>
        <translation>专辑(&amp;B)</translation>
    </message>
    <message>
        <source>中文(&amp;C)</source>
        <translation>中文(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;English</source>
        <translation>&amp;English</translation>
    </message>
    <message>
        <source>确定(&amp;O)</source>
        <translation>确定(&amp;O)</translation>
    </message>
    <message>
        <source>取消(&amp;N)</source>
        <translation>取消(&amp;N)</translation>
    </message>
    <message>
        <source>复制时只复制音频文件：不复制 .lrc 歌词文件，没有歌词的歌曲也照常复制。</source>
        <translation>复制时只复制音频文件：不复制 .lrc 歌词文件，没有歌词的歌曲也照常复制。</translation>
    </message>
    <message>
        <source>启动时打开上次使用的本地文件夹和设备文件夹。</source>
        <translation>启动时打开上次使用的本地文件夹和设备文件夹。</translation>
    </message>
    <message>
        <source>同一艺术家的歌曲再按专辑、音轨号和标题排列；中文按拼音。</source>
        <translation>同一艺术家的歌曲再按专辑、音轨号和标题排列；中文按拼音。</translation>
    </message>
    <message>
        <source>表格平时的顺序（中文按拼音）：同一艺术家的歌曲再按专辑、音轨号和标题排列。点击列标题可改按该列排序。</source>
        <translation>表格平时的顺序（中文按拼音）：同一艺术家的歌曲再按专辑、音轨号和标题排列。点击列标题可改按该列排序。</translation>
    </message>
    <message>
        <source>窗口的语言；表格的排序规则也随之改变（中文按拼音）。</source>
        <translation>窗口的语言；表格的排序规则也随之改变（中文按拼音）。</translation>
    </message>
</context>
<context>
    <name>ShowDupe</name>
    <message>
        <source>（无标题）</source>
        <translation>（无标题）</translation>
    </message>
    <message>
        <source>（无艺术家）</source>
        <translation>（无艺术家）</translation>
    </message>
    <message>
        <source>%1 — %2（%3 个文件）</source>
        <translation>%1 — %2（%3 个文件）</translation>
    </message>
    <message>
        <source>歌词</source>
        <translation>歌词</translation>
    </message>
    <message>
        <source>这一组中最大的一份</source>
        <translation>这一组中最大的一份</translation>
    </message>
</context>
<context>
    <name>ShowDupeClass</name>
    <message>
        <source>重复文件扫描结果</source>
        <translation>重复文件扫描结果</translation>
    </message>
    <message>
        <source>重复的文件列表：</source>
        <translation>重复的文件列表：</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>每组保留一个，选中其余(&amp;K)</source>
        <translation>每组保留一个，选中其余(&amp;K)</translation>
    </message>
    <message>
        <source>在每组中选中除第一个文件以外的所有文件</source>
        <translation>在每组中选中除第一个文件以外的所有文件</translation>
    </message>
    <message>
        <source>在主窗口中选中(&amp;S)</source>
        <translation>在主窗口中选中(&amp;S)</translation>
    </message>
    <message>
        <source>关闭这个窗口，在主窗口的列表中选中这些文件，以便删除或复制</source>
        <translation>关闭这个窗口，在主窗口的列表中选中这些文件，以便删除或复制</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>专辑</source>
        <translation>专辑</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>年份</source>
        <translation>年份</translation>
    </message>
</context>
<context>
    <name>Tunebridge</name>
    <message>
        <source>本地：未选择文件夹</source>
        <translation>本地：未选择文件夹</translation>
    </message>
    <message>
        <source>设备：未选择文件夹</source>
        <translation>设备：未选择文件夹</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>请先选择路径！</source>
        <translation>请先选择路径！</translation>
    </message>
    <message>
        <source>无法打开音乐目录</source>
        <translation>无法打开音乐目录</translation>
    </message>
    <message>
        <source>空间不足</source>
        <translation>空间不足</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>正在复制 %1（%2 / %3）</source>
        <translation>正在复制 %1（%2 / %3）</translation>
    </message>
    <message>
        <source>正在删除 %1（%2 / %3）</source>
        <translation>正在删除 %1（%2 / %3）</translation>
    </message>
    <message>
        <source>删除已取消，其余歌曲未动。</source>
        <translation>删除已取消，其余歌曲未动。</translation>
    </message>
    <message>
        <source>无法保存设置</source>
        <translation>无法保存设置</translation>
    </message>
    <message>
        <source>无法写入设置文件 %1：%2

新的设置在本次运行中仍然有效，原来的文件保持不变。</source>
        <translation>无法写入设置文件 %1：%2

新的设置在本次运行中仍然有效，原来的文件保持不变。</translation>
    </message>
    <message>
        <source>目标位置空间不足</source>
        <translation>目标位置空间不足</translation>
    </message>
    <message>
        <source>目标位置是只读的</source>
        <translation>目标位置是只读的</translation>
    </message>
    <message>
        <source>没有权限</source>
        <translation>没有权限</translation>
    </message>
    <message>
        <source>此设备不接受通过这种连接写入的文件</source>
        <translation>此设备不接受通过这种连接写入的文件</translation>
    </message>
    <message>
        <source>找不到文件</source>
        <translation>找不到文件</translation>
    </message>
    <message>
        <source>读写错误</source>
        <translation>读写错误</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>文件名太长</translation>
    </message>
    <message>
        <source>文件已存在</source>
        <translation>文件已存在</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>写入的大小与源文件不同</source>
        <translation>写入的大小与源文件不同</translation>
    </message>
    <message>
        <source>无法创建临时文件</source>
        <translation>无法创建临时文件</translation>
    </message>
    <message>
        <source>请先选择设备文件夹，再复制到设备。</source>
        <translation>请先选择设备文件夹，再复制到设备。</translation>
    </message>
    <message>
        <source>请先选择本地文件夹，再复制到本地。</source>
        <translation>请先选择本地文件夹，再复制到本地。</translation>
    </message>
    <message>
        <source>没有选中要复制的歌曲。</source>
        <translation>没有选中要复制的歌曲。</translation>
    </message>
    <message numerus="yes">
        <source>已复制 %n 首歌曲，%1 首未复制。</source>
        <translation>
            <numerusform>已复制 %n 首歌曲，%1 首未复制。</numerusform>
        </translation>
    </message>
    <message>
        <source>无法读取音乐目录</source>
        <translation>无法读取音乐目录</translation>
    </message>
    <message>
        <source>无法读取文件夹 %1 中的音乐目录 musicInfo.db：%2

音乐目录保持不变，请稍后刷新。</source>
        <translation>无法读取文件夹 %1 中的音乐目录 musicInfo.db：%2

音乐目录保持不变，请稍后刷新。</translation>
    </message>
    <message>
        <source>无法读取文件夹</source>
        <translation>无法读取文件夹</translation>
    </message>
    <message>
        <source>部分子文件夹无法读取</source>
        <translation>部分子文件夹无法读取</translation>
    </message>
    <message numerus="yes">
        <source>%n 个子文件夹无法读取，已跳过；其余歌曲照常显示。</source>
        <translation>
            <numerusform>%n 个子文件夹无法读取，已跳过；其余歌曲照常显示。</numerusform>
        </translation>
    </message>
    <message>
        <source>无法读取文件夹 %1：%2

音乐目录保持不变。</source>
        <translation>无法读取文件夹 %1：%2

音乐目录保持不变。</translation>
    </message>
    <message>
        <source>无法更新音乐目录</source>
        <translation>无法更新音乐目录</translation>
    </message>
    <message>
        <source>正在检查要复制的歌曲…</source>
        <translation>正在检查要复制的歌曲…</translation>
    </message>
    <message>
        <source>本地：%1 首歌曲</source>
        <translation>本地：%1 首歌曲</translation>
    </message>
    <message>
        <source>本地：显示 %1 首，共 %2 首歌曲</source>
        <translation>本地：显示 %1 首，共 %2 首歌曲</translation>
    </message>
    <message>
        <source>本地：%1 首歌曲，%2 首设备上没有</source>
        <translation>本地：%1 首歌曲，%2 首设备上没有</translation>
    </message>
    <message>
        <source>本地：显示 %1 首，共 %2 首歌曲，%3 首设备上没有</source>
        <translation>本地：显示 %1 首，共 %2 首歌曲，%3 首设备上没有</translation>
    </message>
    <message>
        <source>设备：%1 首歌曲</source>
        <translation>设备：%1 首歌曲</translation>
    </message>
    <message>
        <source>设备：显示 %1 首，共 %2 首歌曲</source>
        <translation>设备：显示 %1 首，共 %2 首歌曲</translation>
    </message>
    <message>
        <source>设备：%1 首歌曲，%2 首本地没有</source>
        <translation>设备：%1 首歌曲，%2 首本地没有</translation>
    </message>
    <message>
        <source>设备：显示 %1 首，共 %2 首歌曲，%3 首本地没有</source>
        <translation>设备：显示 %1 首，共 %2 首歌曲，%3 首本地没有</translation>
    </message>
    <message>
        <source>本地文件夹：%1</source>
        <translation>本地文件夹：%1</translation>
    </message>
    <message>
        <source>设备文件夹：%1</source>
        <translation>设备文件夹：%1</translation>
    </message>
    <message>
        <source>设备上没有</source>
        <translation>设备上没有</translation>
    </message>
    <message>
        <source>本地没有</source>
        <translation>本地没有</translation>
    </message>
    <message>
        <source>设备上已有本地列出的全部歌曲</source>
        <translation>设备上已有本地列出的全部歌曲</translation>
    </message>
    <message>
        <source>本地已有设备上列出的全部歌曲</source>
        <translation>本地已有设备上列出的全部歌曲</translation>
    </message>
    <message>
        <source>约 %1</source>
        <translation>约 %1</translation>
    </message>
    <message>
        <source>已选 %1 首，%2</source>
        <translation>已选 %1 首，%2</translation>
    </message>
    <message>
        <source>已选 %1 首，%2；设备剩余 %3</source>
        <translation>已选 %1 首，%2；设备剩余 %3</translation>
    </message>
    <message>
        <source>已选 %1 首，%2；本地剩余 %3</source>
        <translation>已选 %1 首，%2；本地剩余 %3</translation>
    </message>
    <message>
        <source>已选 %1 首，正在计算大小…</source>
        <translation>已选 %1 首，正在计算大小…</translation>
    </message>
    <message>
        <source>查找(&amp;F)</source>
        <translation>查找(&amp;F)</translation>
    </message>
    <message>
        <source>刷新(&amp;R)</source>
        <translation>刷新(&amp;R)</translation>
    </message>
    <message>
        <source>最近的文件夹(&amp;R)</source>
        <translation>最近的文件夹(&amp;R)</translation>
    </message>
    <message>
        <source>本地文件夹</source>
        <translation>本地文件夹</translation>
    </message>
    <message>
        <source>设备文件夹</source>
        <translation>设备文件夹</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>（无）</translation>
    </message>
    <message>
        <source>文件夹不存在：%1</source>
        <translation>文件夹不存在：%1</translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation>文件夹不存在</translation>
    </message>
    <message>
        <source>文件夹 %1 不存在或当前无法访问（设备是否已连接？）。</source>
        <translation>文件夹 %1 不存在或当前无法访问（设备是否已连接？）。</translation>
    </message>
    <message>
        <source>选择本地文件夹</source>
        <translation>选择本地文件夹</translation>
    </message>
    <message>
        <source>选择设备文件夹</source>
        <translation>选择设备文件夹</translation>
    </message>
    <message>
        <source>Tunebridge 需要在文件夹 %1 中创建或写入它的音乐目录文件 musicInfo.db，但做不到：该文件夹可能是只读的、您没有写入权限，或者这个文件已损坏。

该文件夹未被选用。

技术原因：%2</source>
        <translation>Tunebridge 需要在文件夹 %1 中创建或写入它的音乐目录文件 musicInfo.db，但做不到：该文件夹可能是只读的、您没有写入权限，或者这个文件已损坏。

该文件夹未被选用。

技术原因：%2</translation>
    </message>
    <message>
        <source>正在扫描本地文件夹 %1，请稍候…</source>
        <translation>正在扫描本地文件夹 %1，请稍候…</translation>
    </message>
    <message>
        <source>正在扫描设备文件夹 %1，请稍候…</source>
        <translation>正在扫描设备文件夹 %1，请稍候…</translation>
    </message>
    <message>
        <source>Tunebridge 需要在文件夹 %1 中写入它的音乐目录文件 musicInfo.db，但无法写入：该文件夹或文件是只读的，或者您没有写入权限。

表格显示的是音乐目录原有的内容，可能缺少新的歌曲。

技术原因：%2</source>
        <translation>Tunebridge 需要在文件夹 %1 中写入它的音乐目录文件 musicInfo.db，但无法写入：该文件夹或文件是只读的，或者您没有写入权限。

表格显示的是音乐目录原有的内容，可能缺少新的歌曲。

技术原因：%2</translation>
    </message>
    <message>
        <source>这首歌曲没有标签（没有标题和艺术家），这里显示的是它的文件名：%1</source>
        <translation>这首歌曲没有标签（没有标题和艺术家），这里显示的是它的文件名：%1</translation>
    </message>
    <message>
        <source>无法刷新：还没有选择本地文件夹（文件 › 打开文件夹 › 本地文件夹）。</source>
        <translation>无法刷新：还没有选择本地文件夹（文件 › 打开文件夹 › 本地文件夹）。</translation>
    </message>
    <message>
        <source>无法刷新：还没有选择设备文件夹（文件 › 打开文件夹 › 设备文件夹）。</source>
        <translation>无法刷新：还没有选择设备文件夹（文件 › 打开文件夹 › 设备文件夹）。</translation>
    </message>
    <message>
        <source>musicInfo 不是数据表，而是 %1</source>
        <translation>musicInfo 不是数据表，而是 %1</translation>
    </message>
    <message>
        <source>触发器 %1</source>
        <translation>触发器 %1</translation>
    </message>
    <message>
        <source>视图 %1</source>
        <translation>视图 %1</translation>
    </message>
    <message>
        <source>不使用这个音乐目录</source>
        <translation>不使用这个音乐目录</translation>
    </message>
    <message>
        <source>文件夹 %1 中的音乐目录 musicInfo.db 除了歌曲数据以外还含有会自动运行的内容：%2。

Tunebridge 自己从不写入这样的内容；这个文件可能是别的程序或别人改过的。为安全起见，该文件夹未被选用。删除或移走这个 musicInfo.db 后再选择该文件夹，Tunebridge 会读取歌曲重新建立音乐目录。</source>
        <translation>文件夹 %1 中的音乐目录 musicInfo.db 除了歌曲数据以外还含有会自动运行的内容：%2。

Tunebridge 自己从不写入这样的内容；这个文件可能是别的程序或别人改过的。为安全起见，该文件夹未被选用。删除或移走这个 musicInfo.db 后再选择该文件夹，Tunebridge 会读取歌曲重新建立音乐目录。</translation>
    </message>
    <message>
        <source>%1 是一部手机。手机上的音乐目录无法直接打开，所以 Tunebridge 在这台电脑上保存一份副本，每次扫描和复制之后把它整个写回手机上的 musicInfo.db。</source>
        <translation>%1 是一部手机。手机上的音乐目录无法直接打开，所以 Tunebridge 在这台电脑上保存一份副本，每次扫描和复制之后把它整个写回手机上的 musicInfo.db。</translation>
    </message>
    <message>
        <source>文件夹 %1 所在的设备不能可靠地修改文件中间的内容，所以 Tunebridge 在这台电脑上保存音乐目录的副本，每次扫描和复制之后把它整个写回设备上的 musicInfo.db。</source>
        <translation>文件夹 %1 所在的设备不能可靠地修改文件中间的内容，所以 Tunebridge 在这台电脑上保存音乐目录的副本，每次扫描和复制之后把它整个写回设备上的 musicInfo.db。</translation>
    </message>
    <message>
        <source>文件夹 %1 是只读的，所以 Tunebridge 把它的音乐目录保存在这台电脑上。可以从这里复制歌曲，但不能复制到这里。</source>
        <translation>文件夹 %1 是只读的，所以 Tunebridge 把它的音乐目录保存在这台电脑上。可以从这里复制歌曲，但不能复制到这里。</translation>
    </message>
    <message>
        <source>%1 不接受通过这种连接写入的文件，所以 Tunebridge 把它的音乐目录保存在这台电脑上。可以从手机复制歌曲，但不能复制到手机。</source>
        <translation>%1 不接受通过这种连接写入的文件，所以 Tunebridge 把它的音乐目录保存在这台电脑上。可以从手机复制歌曲，但不能复制到手机。</translation>
    </message>
    <message>
        <source>文件夹 %1 中的 musicInfo.db 是一个指向别处的链接。Tunebridge 不会跟随它，也不会改动它，而是把这个文件夹的音乐目录保存在这台电脑上。</source>
        <translation>文件夹 %1 中的 musicInfo.db 是一个指向别处的链接。Tunebridge 不会跟随它，也不会改动它，而是把这个文件夹的音乐目录保存在这台电脑上。</translation>
    </message>
    <message>
        <source>文件夹 %1 中的 musicInfo.db 不是普通文件。Tunebridge 不会改动它，而是把这个文件夹的音乐目录保存在这台电脑上。</source>
        <translation>文件夹 %1 中的 musicInfo.db 不是普通文件。Tunebridge 不会改动它，而是把这个文件夹的音乐目录保存在这台电脑上。</translation>
    </message>
    <message>
        <source>文件夹 %1 中的 musicInfo.db 不能修改（只读），所以 Tunebridge 把这个文件夹的音乐目录保存在这台电脑上，不写回文件夹。</source>
        <translation>文件夹 %1 中的 musicInfo.db 不能修改（只读），所以 Tunebridge 把这个文件夹的音乐目录保存在这台电脑上，不写回文件夹。</translation>
    </message>
    <message>
        <source>音乐目录保存在这台电脑上</source>
        <translation>音乐目录保存在这台电脑上</translation>
    </message>
    <message>
        <source>本地文件夹 %1 已不可用（已断开连接？）。表格显示的是上次的内容；重新连接后按 F5 刷新。</source>
        <translation>本地文件夹 %1 已不可用（已断开连接？）。表格显示的是上次的内容；重新连接后按 F5 刷新。</translation>
    </message>
    <message>
        <source>设备已断开连接：%1 不可用。表格显示的是上次的内容；重新连接设备后按 F5 刷新。</source>
        <translation>设备已断开连接：%1 不可用。表格显示的是上次的内容；重新连接设备后按 F5 刷新。</translation>
    </message>
    <message>
        <source>本地文件夹 %1 现在位于另一个文件系统（另一块磁盘或另一个设备）上，不是选择它时的那个。

要把它当作新的本地文件夹使用吗？选择“否”则不读写它。</source>
        <translation>本地文件夹 %1 现在位于另一个文件系统（另一块磁盘或另一个设备）上，不是选择它时的那个。

要把它当作新的本地文件夹使用吗？选择“否”则不读写它。</translation>
    </message>
    <message>
        <source>设备文件夹 %1 现在是另一个设备（另一张存储卡或另一部播放器），不是选择它时的那个。

要把它当作新的设备文件夹使用吗？选择“否”则不读写它。</source>
        <translation>设备文件夹 %1 现在是另一个设备（另一张存储卡或另一部播放器），不是选择它时的那个。

要把它当作新的设备文件夹使用吗？选择“否”则不读写它。</translation>
    </message>
    <message>
        <source>另一个设备</source>
        <translation>另一个设备</translation>
    </message>
    <message>
        <source>这部手机不接受通过这种连接写入的文件。要把歌曲复制到手机，可以换一种挂载方式（例如 jmtpfs、simple-mtpfs 或 aft-mtp-mount），或使用 gvfs 1.58 及以后的版本。</source>
        <translation>这部手机不接受通过这种连接写入的文件。要把歌曲复制到手机，可以换一种挂载方式（例如 jmtpfs、simple-mtpfs 或 aft-mtp-mount），或使用 gvfs 1.58 及以后的版本。</translation>
    </message>
    <message>
        <source>这个文件夹是只读的。</source>
        <translation>这个文件夹是只读的。</translation>
    </message>
    <message>
        <source>这个文件夹不接受新文件：%1。</source>
        <translation>这个文件夹不接受新文件：%1。</translation>
    </message>
    <message>
        <source>无法复制</source>
        <translation>无法复制</translation>
    </message>
    <message>
        <source>无法复制：%1

%2</source>
        <translation>无法复制：%1

%2</translation>
    </message>
    <message>
        <source>设备已满</source>
        <translation>设备已满</translation>
    </message>
    <message>
        <source>文件夹或音乐目录文件是只读的，或者您没有写入权限</source>
        <translation>文件夹或音乐目录文件是只读的，或者您没有写入权限</translation>
    </message>
    <message>
        <source>文件夹已不可用（设备已断开连接？）</source>
        <translation>文件夹已不可用（设备已断开连接？）</translation>
    </message>
    <message>
        <source>另一个窗口正在写入这个音乐目录，请稍后按 F5 再试</source>
        <translation>另一个窗口正在写入这个音乐目录，请稍后按 F5 再试</translation>
    </message>
    <message>
        <source>设备读写出错</source>
        <translation>设备读写出错</translation>
    </message>
    <message>
        <source>另一个程序正在使用这个音乐目录</source>
        <translation>另一个程序正在使用这个音乐目录</translation>
    </message>
    <message>
        <source>音乐目录文件已损坏或格式不对</source>
        <translation>音乐目录文件已损坏或格式不对</translation>
    </message>
    <message>
        <source>文件夹是只读的，或者您没有写入权限</source>
        <translation>文件夹是只读的，或者您没有写入权限</translation>
    </message>
    <message>
        <source>文件夹中的 musicInfo.db 变成了一个链接</source>
        <translation>文件夹中的 musicInfo.db 变成了一个链接</translation>
    </message>
    <message>
        <source>文件夹中的 musicInfo.db 不是普通文件</source>
        <translation>文件夹中的 musicInfo.db 不是普通文件</translation>
    </message>
    <message>
        <source>这台电脑上的音乐目录副本已损坏</source>
        <translation>这台电脑上的音乐目录副本已损坏</translation>
    </message>
    <message>
        <source>无法更新文件夹 %1 中的音乐目录 musicInfo.db：%2。

表格显示的是这次扫描读到的全部歌曲；下次能写入时会把音乐目录补全。</source>
        <translation>无法更新文件夹 %1 中的音乐目录 musicInfo.db：%2。

表格显示的是这次扫描读到的全部歌曲；下次能写入时会把音乐目录补全。</translation>
    </message>
    <message>
        <source>本地：未连接</source>
        <translation>本地：未连接</translation>
    </message>
    <message>
        <source>设备：未连接</source>
        <translation>设备：未连接</translation>
    </message>
    <message>
        <source>这是音乐目录自己的文件</source>
        <translation>这是音乐目录自己的文件</translation>
    </message>
    <message>
        <source>文件太大，目标位置的文件最大为 %1</source>
        <translation>文件太大，目标位置的文件最大为 %1</translation>
    </message>
    <message>
        <source>无法确认已写入目标位置（%1）</source>
        <translation>无法确认已写入目标位置（%1）</translation>
    </message>
    <message>
        <source>它是指向文件夹之外的链接</source>
        <translation>它是指向文件夹之外的链接</translation>
    </message>
    <message>
        <source>设备不允许这个文件名</source>
        <translation>设备不允许这个文件名</translation>
    </message>
    <message>
        <source>本地文件夹不允许这个文件名</source>
        <translation>本地文件夹不允许这个文件名</translation>
    </message>
    <message>
        <source>无法记录正在写入的文件</source>
        <translation>无法记录正在写入的文件</translation>
    </message>
    <message>
        <source>这台电脑上的数据文件夹 %1 无法写入</source>
        <translation>这台电脑上的数据文件夹 %1 无法写入</translation>
    </message>
    <message>
        <source>这台电脑上的数据文件夹 %1 无法写入（%2）</source>
        <translation>这台电脑上的数据文件夹 %1 无法写入（%2）</translation>
    </message>
    <message>
        <source>无法写入数据文件夹</source>
        <translation>无法写入数据文件夹</translation>
    </message>
    <message>
        <source>Tunebridge 无法使用它的数据文件夹：%1。

因此无法在这台电脑上保存文件夹 %2 的音乐目录副本。表格显示的是该文件夹自己的音乐目录 musicInfo.db 中的歌曲和这次扫描读到的歌曲；在数据文件夹能够写入之前，不会把音乐目录写回该文件夹。

请在数据文件夹所在的磁盘上腾出空间或让它可以写入，然后按 F5。</source>
        <translation>Tunebridge 无法使用它的数据文件夹：%1。

因此无法在这台电脑上保存文件夹 %2 的音乐目录副本。表格显示的是该文件夹自己的音乐目录 musicInfo.db 中的歌曲和这次扫描读到的歌曲；在数据文件夹能够写入之前，不会把音乐目录写回该文件夹。

请在数据文件夹所在的磁盘上腾出空间或让它可以写入，然后按 F5。</translation>
    </message>
    <message>
        <source>上次中断的复制留下的%1已完整，已保留</source>
        <translation>上次中断的复制留下的%1已完整，已保留</translation>
    </message>
    <message>
        <source>上次中断的复制留下的%1不完整，已删除</source>
        <translation>上次中断的复制留下的%1不完整，已删除</translation>
    </message>
    <message>
        <source>上次未完成的复制</source>
        <translation>上次未完成的复制</translation>
    </message>
    <message>
        <source>上次复制到 %1 时被中断，留下了没有写完的文件：

%2</source>
        <translation>上次复制到 %1 时被中断，留下了没有写完的文件：

%2</translation>
    </message>
    <message>
        <source>已在本地列表中选中 %1 个重复的文件；按 Del 可删除。</source>
        <translation>已在本地列表中选中 %1 个重复的文件；按 Del 可删除。</translation>
    </message>
    <message>
        <source>已在设备列表中选中 %1 个重复的文件；按 Del 可删除。</source>
        <translation>已在设备列表中选中 %1 个重复的文件；按 Del 可删除。</translation>
    </message>
    <message>
        <source>未能复制：%1（%2 首）</source>
        <translation>未能复制：%1（%2 首）</translation>
    </message>
    <message>
        <source>补上了歌词文件（%1 首）</source>
        <translation>补上了歌词文件（%1 首）</translation>
    </message>
    <message>
        <source>已复制，但歌词文件未复制：%1（%2 首）</source>
        <translation>已复制，但歌词文件未复制：%1（%2 首）</translation>
    </message>
    <message>
        <source>以另一个名字复制（%1 首）</source>
        <translation>以另一个名字复制（%1 首）</translation>
    </message>
    <message>
        <source>%1 → %2</source>
        <translation>%1 → %2</translation>
    </message>
    <message>
        <source>已在目标位置，但补上歌词文件失败：%1（%2 首）</source>
        <translation>已在目标位置，但补上歌词文件失败：%1（%2 首）</translation>
    </message>
    <message>
        <source>已在目标位置，未复制（%1 首）</source>
        <translation>已在目标位置，未复制（%1 首）</translation>
    </message>
    <message>
        <source>没有歌词，未复制（%1 首）</source>
        <translation>没有歌词，未复制（%1 首）</translation>
    </message>
    <message>
        <source>文件名无效</source>
        <translation>文件名无效</translation>
    </message>
    <message>
        <source>上次中断的复制留下的文件（%1 个）</source>
        <translation>上次中断的复制留下的文件（%1 个）</translation>
    </message>
    <message>
        <source>%1：已完整，已保留</source>
        <translation>%1：已完整，已保留</translation>
    </message>
    <message>
        <source>%1：不完整，已删除</source>
        <translation>%1：不完整，已删除</translation>
    </message>
    <message>
        <source>已复制 %1 首</source>
        <translation>已复制 %1 首</translation>
    </message>
    <message>
        <source>%1 首没有歌词未复制</source>
        <translation>%1 首没有歌词未复制</translation>
    </message>
    <message>
        <source>%1 首已在目标位置</source>
        <translation>%1 首已在目标位置</translation>
    </message>
    <message>
        <source>%1 首补上了歌词文件</source>
        <translation>%1 首补上了歌词文件</translation>
    </message>
    <message>
        <source>%1 首失败</source>
        <translation>%1 首失败</translation>
    </message>
    <message>
        <source>设备文件夹已不可用，复制已停止，%1 首未复制</source>
        <translation>设备文件夹已不可用，复制已停止，%1 首未复制</translation>
    </message>
    <message>
        <source>本地文件夹已不可用，复制已停止，%1 首未复制</source>
        <translation>本地文件夹已不可用，复制已停止，%1 首未复制</translation>
    </message>
    <message>
        <source>已取消，%1 首未复制</source>
        <translation>已取消，%1 首未复制</translation>
    </message>
    <message>
        <source>；</source>
        <translation>；</translation>
    </message>
    <message>
        <source>删除选中的歌曲</source>
        <translation>删除选中的歌曲</translation>
    </message>
    <message>
        <source>没有选中要删除的歌曲。</source>
        <translation>没有选中要删除的歌曲。</translation>
    </message>
    <message>
        <source>删除歌曲</source>
        <translation>删除歌曲</translation>
    </message>
    <message>
        <source>移到回收站</source>
        <translation>移到回收站</translation>
    </message>
    <message>
        <source>永久删除</source>
        <translation>永久删除</translation>
    </message>
    <message>
        <source>
……另有 %1 条</source>
        <translation>
……另有 %1 条</translation>
    </message>
    <message>
        <source>复制到设备</source>
        <translation>复制到设备</translation>
    </message>
    <message>
        <source>复制到本地</source>
        <translation>复制到本地</translation>
    </message>
    <message>
        <source>选中设备上没有的歌曲</source>
        <translation>选中设备上没有的歌曲</translation>
    </message>
    <message>
        <source>选中本地没有的歌曲</source>
        <translation>选中本地没有的歌曲</translation>
    </message>
    <message>
        <source>打开所在的文件夹</source>
        <translation>打开所在的文件夹</translation>
    </message>
    <message>
        <source>无法打开文件管理器：%1</source>
        <translation>无法打开文件管理器：%1</translation>
    </message>
    <message numerus="yes">
        <source>要把选中的 %n 首歌曲（%1）移到回收站吗？

它们的歌词文件也会一起移走。</source>
        <translation>
            <numerusform>要把选中的 %n 首歌曲（%1）移到回收站吗？

它们的歌词文件也会一起移走。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>要从设备上永久删除选中的 %n 首歌曲（%1）吗？

设备没有回收站，删除后无法恢复。它们的歌词文件也会一起删除。</source>
        <translation>
            <numerusform>要从设备上永久删除选中的 %n 首歌曲（%1）吗？

设备没有回收站，删除后无法恢复。它们的歌词文件也会一起删除。</numerusform>
        </translation>
    </message>
    <message>
        <source>另有 %1 首无法删除，会在删除后列出原因。</source>
        <translation>另有 %1 首无法删除，会在删除后列出原因。</translation>
    </message>
    <message>
        <source>回收站没有接受它（%1），文件保持原样</source>
        <translation>回收站没有接受它（%1），文件保持原样</translation>
    </message>
    <message>
        <source>找不到可用的回收站，文件保持原样</source>
        <translation>找不到可用的回收站，文件保持原样</translation>
    </message>
    <message>
        <source>回收站无法记下这个文件名，文件保持原样</source>
        <translation>回收站无法记下这个文件名，文件保持原样</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>歌曲已删除，但歌词文件没有删除：%1</source>
        <translation>歌曲已删除，但歌词文件没有删除：%1</translation>
    </message>
    <message>
        <source>歌曲已删除；它的歌词文件不是普通文件，保持原样</source>
        <translation>歌曲已删除；它的歌词文件不是普通文件，保持原样</translation>
    </message>
    <message numerus="yes">
        <source>已将 %n 首歌曲移到回收站</source>
        <translation>
            <numerusform>已将 %n 首歌曲移到回收站</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已永久删除 %n 首歌曲</source>
        <translation>
            <numerusform>已永久删除 %n 首歌曲</numerusform>
        </translation>
    </message>
    <message>
        <source>，%1 首未删除</source>
        <translation>，%1 首未删除</translation>
    </message>
    <message>
        <source>。</source>
        <translation>。</translation>
    </message>
    <message numerus="yes">
        <source>要从设备上永久删除选中的 %n 首歌曲（%1）吗？

设备没有回收站，删除后无法恢复。它们的歌词文件也会一起删除，只有 %2 个留在原处：%3。</source>
        <translation>
            <numerusform>要从设备上永久删除选中的 %n 首歌曲（%1）吗？

设备没有回收站，删除后无法恢复。它们的歌词文件也会一起删除，只有 %2 个留在原处：%3。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>要从设备上永久删除选中的 %n 首歌曲（%1）吗？

设备没有回收站，删除后无法恢复。它们的 %2 个歌词文件留在原处：%3。</source>
        <translation>
            <numerusform>要从设备上永久删除选中的 %n 首歌曲（%1）吗？

设备没有回收站，删除后无法恢复。它们的 %2 个歌词文件留在原处：%3。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>要把选中的 %n 首歌曲（%1）移到回收站吗？

它们的歌词文件也会一起移走，只有 %2 个留在原处：%3。</source>
        <translation>
            <numerusform>要把选中的 %n 首歌曲（%1）移到回收站吗？

它们的歌词文件也会一起移走，只有 %2 个留在原处：%3。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>要把选中的 %n 首歌曲（%1）移到回收站吗？

它们的 %2 个歌词文件留在原处：%3。</source>
        <translation>
            <numerusform>要把选中的 %n 首歌曲（%1）移到回收站吗？

它们的 %2 个歌词文件留在原处：%3。</numerusform>
        </translation>
    </message>
    <message>
        <source>其他歌曲也在用它们</source>
        <translation>其他歌曲也在用它们</translation>
    </message>
    <message>
        <source>它们不是普通文件</source>
        <translation>它们不是普通文件</translation>
    </message>
    <message>
        <source>其他歌曲也在用它们，或它们不是普通文件</source>
        <translation>其他歌曲也在用它们，或它们不是普通文件</translation>
    </message>
    <message>
        <source>回收站的 files 文件夹无法使用：%1</source>
        <translation>回收站的 files 文件夹无法使用：%1</translation>
    </message>
    <message>
        <source>回收站的 info 文件夹无法写入：%1</source>
        <translation>回收站的 info 文件夹无法写入：%1</translation>
    </message>
    <message>
        <source>回收站在另一个文件系统上</source>
        <translation>回收站在另一个文件系统上</translation>
    </message>
    <message>
        <source>回收站里找不到可用的文件名</source>
        <translation>回收站里找不到可用的文件名</translation>
    </message>
    <message numerus="yes">
        <source>回收站无法接受 %n 首歌曲，它们还在原处。

要把它们永久删除吗？删除后无法恢复。</source>
        <translation>
            <numerusform>回收站无法接受 %n 首歌曲，它们还在原处。

要把它们永久删除吗？删除后无法恢复。</numerusform>
        </translation>
    </message>
    <message>
        <source>保留它们</source>
        <translation>保留它们</translation>
    </message>
    <message>
        <source>，%1 首已永久删除</source>
        <translation>，%1 首已永久删除</translation>
    </message>
    <message>
        <source>子文件夹里有歌曲</source>
        <translation>子文件夹里有歌曲</translation>
    </message>
    <message>
        <source>这个文件夹里没有歌曲；子文件夹里有 %1 首。</source>
        <translation>这个文件夹里没有歌曲；子文件夹里有 %1 首。</translation>
    </message>
    <message>
        <source>这个文件夹里没有歌曲；子文件夹里至少有 %1 首。</source>
        <translation>这个文件夹里没有歌曲；子文件夹里至少有 %1 首。</translation>
    </message>
    <message>
        <source>要读取子文件夹里的歌曲吗？以后选择的文件夹也会包括子文件夹。</source>
        <translation>要读取子文件夹里的歌曲吗？以后选择的文件夹也会包括子文件夹。</translation>
    </message>
    <message>
        <source>包括子文件夹(&amp;I)</source>
        <translation>包括子文件夹(&amp;I)</translation>
    </message>
    <message>
        <source>不包括(&amp;N)</source>
        <translation>不包括(&amp;N)</translation>
    </message>
    <message>
        <source>文件：%1</source>
        <translation>文件：%1</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>格式</source>
        <translation>格式</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>歌词</source>
        <translation>歌词</translation>
    </message>
    <message>
        <source>歌词文件</source>
        <translation>歌词文件</translation>
    </message>
    <message>
        <source>标签中</source>
        <translation>标签中</translation>
    </message>
    <message>
        <source>无</source>
        <translation>无</translation>
    </message>
    <message>
        <source>无法刷新：本地文件夹 %1 仍然找不到。</source>
        <translation>无法刷新：本地文件夹 %1 仍然找不到。</translation>
    </message>
    <message>
        <source>无法刷新：设备文件夹 %1 仍未连接。</source>
        <translation>无法刷新：设备文件夹 %1 仍未连接。</translation>
    </message>
    <message>
        <source>%1（未连接）</source>
        <translation>%1（未连接）</translation>
    </message>
    <message>
        <source>%1（找不到）</source>
        <translation>%1（找不到）</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1（%2）</translation>
    </message>
    <message>
        <source>还没有选择本地文件夹（文件 › 打开文件夹 › 本地文件夹）。</source>
        <translation>还没有选择本地文件夹（文件 › 打开文件夹 › 本地文件夹）。</translation>
    </message>
    <message>
        <source>还没有选择设备文件夹（文件 › 打开文件夹 › 设备文件夹）。</source>
        <translation>还没有选择设备文件夹（文件 › 打开文件夹 › 设备文件夹）。</translation>
    </message>
    <message>
        <source>设备：%1</source>
        <translation>设备：%1</translation>
    </message>
    <message>
        <source>上次使用的设备文件夹现在不在。连接设备后按 F5 或“刷新列表”即可打开。</source>
        <translation>上次使用的设备文件夹现在不在。连接设备后按 F5 或“刷新列表”即可打开。</translation>
    </message>
    <message>
        <source>上次使用的本地文件夹现在不在。它回来后按 F5 或“刷新列表”即可打开。</source>
        <translation>上次使用的本地文件夹现在不在。它回来后按 F5 或“刷新列表”即可打开。</translation>
    </message>
    <message>
        <source>复制选中的歌曲到设备(&amp;C)</source>
        <translation>复制选中的歌曲到设备(&amp;C)</translation>
    </message>
    <message>
        <source>复制选中的歌曲到本地(&amp;O)</source>
        <translation>复制选中的歌曲到本地(&amp;O)</translation>
    </message>
    <message>
        <source>把本地列表中选中的歌曲复制到设备文件夹（%1）</source>
        <translation>把本地列表中选中的歌曲复制到设备文件夹（%1）</translation>
    </message>
    <message>
        <source>把设备列表中选中的歌曲复制到本地文件夹（%1）</source>
        <translation>把设备列表中选中的歌曲复制到本地文件夹（%1）</translation>
    </message>
    <message>
        <source>重新扫描本地文件夹（焦点在本地一侧时按 F5）</source>
        <translation>重新扫描本地文件夹（焦点在本地一侧时按 F5）</translation>
    </message>
    <message>
        <source>重新扫描设备文件夹（焦点在设备一侧时按 F5）</source>
        <translation>重新扫描设备文件夹（焦点在设备一侧时按 F5）</translation>
    </message>
    <message>
        <source>同一个文件夹</source>
        <translation>同一个文件夹</translation>
    </message>
    <message>
        <source>本地一侧已经显示文件夹 %1。

两侧显示同一个文件夹时，两边的歌曲总是相同，复制时每首歌曲都“已存在”。仍然把它作为设备文件夹打开吗？</source>
        <translation>本地一侧已经显示文件夹 %1。

两侧显示同一个文件夹时，两边的歌曲总是相同，复制时每首歌曲都“已存在”。仍然把它作为设备文件夹打开吗？</translation>
    </message>
    <message>
        <source>设备一侧已经显示文件夹 %1。

两侧显示同一个文件夹时，两边的歌曲总是相同，复制时每首歌曲都“已存在”。仍然把它作为本地文件夹打开吗？</source>
        <translation>设备一侧已经显示文件夹 %1。

两侧显示同一个文件夹时，两边的歌曲总是相同，复制时每首歌曲都“已存在”。仍然把它作为本地文件夹打开吗？</translation>
    </message>
    <message>
        <source>选中的歌曲共 %1 MB，复制时在目标位置占用 %2 MB，目标位置只有 %3 MB 可用空间。</source>
        <translation>选中的歌曲共 %1 MB，复制时在目标位置占用 %2 MB，目标位置只有 %3 MB 可用空间。</translation>
    </message>
    <message>
        <source>（%1。）</source>
        <translation>（%1。）</translation>
    </message>
    <message>
        <source>仍然开始复制吗？</source>
        <translation>仍然开始复制吗？</translation>
    </message>
    <message>
        <source>（列表不完整）</source>
        <translation>（列表不完整）</translation>
    </message>
    <message>
        <source>本地列表不完整：扫描被取消了。按 F5 或“刷新列表”读完其余的歌曲。</source>
        <translation>本地列表不完整：扫描被取消了。按 F5 或“刷新列表”读完其余的歌曲。</translation>
    </message>
    <message>
        <source>设备列表不完整：扫描被取消了。按 F5 或“刷新列表”读完其余的歌曲。</source>
        <translation>设备列表不完整：扫描被取消了。按 F5 或“刷新列表”读完其余的歌曲。</translation>
    </message>
    <message>
        <source>两侧显示的是同一个文件夹：两边的歌曲总是相同，复制没有意义。</source>
        <translation>两侧显示的是同一个文件夹：两边的歌曲总是相同，复制没有意义。</translation>
    </message>
    <message>
        <source>%1；%2</source>
        <translation>%1；%2</translation>
    </message>
    <message numerus="yes">
        <source>其中 %n 首没有歌词，不会复制</source>
        <translation>
            <numerusform>其中 %n 首没有歌词，不会复制</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>其中 %n 首已在目标位置</source>
        <translation>
            <numerusform>其中 %n 首已在目标位置</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>子文件夹里还有 %n 首歌曲</source>
        <translation>
            <numerusform>子文件夹里还有 %n 首歌曲</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>子文件夹里还有 %n 首以上的歌曲</source>
        <translation>
            <numerusform>子文件夹里还有 %n 首以上的歌曲</numerusform>
        </translation>
    </message>
    <message>
        <source>列表现在只有这个文件夹本身的歌曲。包括子文件夹后，两侧都会重新读取（设置里也可以更改）。</source>
        <translation>列表现在只有这个文件夹本身的歌曲。包括子文件夹后，两侧都会重新读取（设置里也可以更改）。</translation>
    </message>
    <message>
        <source>包括子文件夹</source>
        <translation>包括子文件夹</translation>
    </message>
    <message>
        <source>设备剩余空间未知</source>
        <translation>设备剩余空间未知</translation>
    </message>
    <message>
        <source>本地剩余空间未知</source>
        <translation>本地剩余空间未知</translation>
    </message>
    <message numerus="yes">
        <source>还剩约 %n 秒</source>
        <translation>
            <numerusform>还剩约 %n 秒</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>还剩约 %n 分钟</source>
        <translation>
            <numerusform>还剩约 %n 分钟</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>还剩约 %n 分 %1 秒</source>
        <translation>
            <numerusform>还剩约 %n 分 %1 秒</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>还剩约 %n 小时 %1 分钟</source>
        <translation>
            <numerusform>还剩约 %n 小时 %1 分钟</numerusform>
        </translation>
    </message>
    <message>
        <source>本地磁盘已满</source>
        <translation>本地磁盘已满</translation>
    </message>
    <message>
        <source>无法转换</source>
        <translation>无法转换</translation>
    </message>
    <message>
        <source>照原样复制</source>
        <translation>照原样复制</translation>
    </message>
    <message>
        <source>无损歌曲转为 MP3（VBR 质量 %1）</source>
        <translation>无损歌曲转为 MP3（VBR 质量 %1）</translation>
    </message>
    <message>
        <source>无损歌曲转为 AAC（%1 kbit/s）</source>
        <translation>无损歌曲转为 AAC（%1 kbit/s）</translation>
    </message>
    <message>
        <source>无损歌曲转为 Opus（%1 kbit/s）</source>
        <translation>无损歌曲转为 Opus（%1 kbit/s）</translation>
    </message>
    <message>
        <source>，其他有损格式也转换</source>
        <translation>，其他有损格式也转换</translation>
    </message>
    <message>
        <source>%1：%2 首歌曲将被转换，所需空间是估计值。</source>
        <translation>%1：%2 首歌曲将被转换，所需空间是估计值。</translation>
    </message>
    <message>
        <source>正在转换 %1（已完成 %2 / %3）</source>
        <translation>正在转换 %1（已完成 %2 / %3）</translation>
    </message>
    <message>
        <source>剩余时间约 %1:%2</source>
        <translation>剩余时间约 %1:%2</translation>
    </message>
</context>
<context>
    <name>TunebridgeClass</name>
    <message>
        <source>Tunebridge</source>
        <translation>Tunebridge</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>退出(&amp;X)</translation>
    </message>
    <message>
        <source>本地文件夹(&amp;L)…</source>
        <translation>本地文件夹(&amp;L)…</translation>
    </message>
    <message>
        <source>设备文件夹(&amp;D)…</source>
        <translation>设备文件夹(&amp;D)…</translation>
    </message>
    <message>
        <source>关于(&amp;A)…</source>
        <translation>关于(&amp;A)…</translation>
    </message>
    <message>
        <source>本地(&amp;L)…</source>
        <translation>本地(&amp;L)…</translation>
    </message>
    <message>
        <source>设备(&amp;D)…</source>
        <translation>设备(&amp;D)…</translation>
    </message>
    <message>
        <source>设置(&amp;S)…</source>
        <translation>设置(&amp;S)…</translation>
    </message>
    <message>
        <source>本地文件夹：</source>
        <translation>本地文件夹：</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>标题</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>艺术家</source>
        <translation>艺术家</translation>
    </message>
    <message>
        <source>专辑</source>
        <translation>专辑</translation>
    </message>
    <message>
        <source>流派</source>
        <translation>流派</translation>
    </message>
    <message>
        <source>年份</source>
        <translation>年份</translation>
    </message>
    <message>
        <source>音轨号</source>
        <translation>音轨号</translation>
    </message>
    <message>
        <source>设备文件夹：</source>
        <translation>设备文件夹：</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <source>打开文件夹(&amp;O)</source>
        <translation>打开文件夹(&amp;O)</translation>
    </message>
    <message>
        <source>音乐(&amp;M)</source>
        <translation>音乐(&amp;M)</translation>
    </message>
    <message>
        <source>扫描重复音乐(&amp;D)</source>
        <translation>扫描重复音乐(&amp;D)</translation>
    </message>
    <message>
        <source>只列出设备上没有的本地歌曲，与搜索一起生效</source>
        <translation>只列出设备上没有的本地歌曲，与搜索一起生效</translation>
    </message>
    <message>
        <source>只列出本地没有的设备歌曲，与搜索一起生效</source>
        <translation>只列出本地没有的设备歌曲，与搜索一起生效</translation>
    </message>
    <message>
        <source>选择设备上没有的歌曲(&amp;S)</source>
        <translation>选择设备上没有的歌曲(&amp;S)</translation>
    </message>
    <message>
        <source>选择本地没有的歌曲(&amp;E)</source>
        <translation>选择本地没有的歌曲(&amp;E)</translation>
    </message>
    <message>
        <source>复制选中的音乐到设备(&amp;D)</source>
        <translation>复制选中的音乐到设备(&amp;D)</translation>
    </message>
    <message>
        <source>刷新列表(&amp;R)</source>
        <translation>刷新列表(&amp;R)</translation>
    </message>
    <message>
        <source>只显示设备上没有的(&amp;O)</source>
        <translation>只显示设备上没有的(&amp;O)</translation>
    </message>
    <message>
        <source>只显示本地没有的(&amp;K)</source>
        <translation>只显示本地没有的(&amp;K)</translation>
    </message>
    <message>
        <source>复制选中的音乐到本地(&amp;L)</source>
        <translation>复制选中的音乐到本地(&amp;L)</translation>
    </message>
    <message>
        <source>刷新列表(&amp;E)</source>
        <translation>刷新列表(&amp;E)</translation>
    </message>
</context>
</TS>
