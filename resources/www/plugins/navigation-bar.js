// The native navigation bar above the page (plug-in "NavigationBar").
// Include after orin-bridge.js. The container calls leftButtonTapped() and
// rightButtonTapped() of this module when a bar button is tapped.
orin.define('NavigationBar', (function () {
  'use strict';
  var handlers = { left: null, right: null };

  function call(action, args) {
    orin.exec(null, null, 'NavigationBar', action, args || []);
  }

  return {
    create: function () { call('create'); },
    show: function () { call('show'); },
    hide: function () { call('hide'); },
    resize: function () { call('resize'); },
    setTitle: function (title) { call('setTitle', [title]); },
    setLogo: function (imageNameOrUrl) { call('setLogo', [imageNameOrUrl]); },

    // options: { useImageAsBackground: bool, fixedMarginLeft: n, fixedMarginRight: n }
    setupLeftButton: function (title, imageName, options, onTap) {
      handlers.left = onTap || null;
      call('setupLeftButton', [title || '', imageName || '', options || null]);
    },
    setupRightButton: function (title, imageName, options, onTap) {
      handlers.right = onTap || null;
      call('setupRightButton', [title || '', imageName || '', options || null]);
    },
    hideLeftButton: function () { call('hideLeftButton', [{ animated: false }]); },
    showLeftButton: function () { call('showLeftButton', [{ animated: false }]); },
    hideRightButton: function () { call('hideRightButton', [{ animated: false }]); },
    showRightButton: function () { call('showRightButton', [{ animated: false }]); },
    setLeftButtonEnabled: function (enabled) { call('setLeftButtonEnabled', [!!enabled]); },
    setRightButtonEnabled: function (enabled) { call('setRightButtonEnabled', [!!enabled]); },
    // tint: "red,green,blue,alpha", each 0-255
    setLeftButtonTint: function (tint) { call('setLeftButtonTint', [tint]); },
    setRightButtonTint: function (tint) { call('setRightButtonTint', [tint]); },
    setLeftButtonTitle: function (title) { call('setLeftButtonTitle', [title]); },
    setRightButtonTitle: function (title) { call('setRightButtonTitle', [title]); },

    leftButtonTapped: function () { if (handlers.left) handlers.left(); },
    rightButtonTapped: function () { if (handlers.right) handlers.right(); }
  };
})());
