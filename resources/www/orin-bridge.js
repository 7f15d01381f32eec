// Page side of the web-app container's script bridge.
//
//   orin.exec(success, fail, service, action, args)
//
// asks the native plug-in `service` to run `action` with the array `args`.
// The call travels as the URL
//   orinexec://exec?service=S&action=A&callbackId=C&args=JSON
// loaded in a hidden frame made for it; the container answers by running
//   orin.callbackFromNative("C", true|false, message);
// which calls `success` or `fail` once with the message.
// Modules of plug-ins register with orin.define(name, module) and are
// found with orin.require(name).
(function (global) {
  'use strict';
  if (global.orin) return;

  var callbacks = {};
  var modules = {};
  var counter = 0;

  function send(url) {
    var doc = global.document;
    if (!doc || !doc.createElement) return;
    var frame = doc.createElement('iframe');
    frame.style.display = 'none';
    frame.src = url;
    (doc.body || doc.documentElement).appendChild(frame);
    setTimeout(function () {
      if (frame.parentNode) frame.parentNode.removeChild(frame);
    }, 0);
  }

  global.orin = {
    exec: function (success, fail, service, action, args) {
      counter += 1;
      var callbackId = String(service) + counter;
      if (typeof success === 'function' || typeof fail === 'function') {
        callbacks[callbackId] = { success: success, fail: fail };
      }
      send('orinexec://exec?service=' + encodeURIComponent(service) +
           '&action=' + encodeURIComponent(action) +
           '&callbackId=' + encodeURIComponent(callbackId) +
           '&args=' + encodeURIComponent(JSON.stringify(args || [])));
      return callbackId;
    },

    callbackFromNative: function (callbackId, success, message) {
      var callback = callbacks[callbackId];
      if (!callback) return;
      delete callbacks[callbackId];
      var fn = success ? callback.success : callback.fail;
      if (typeof fn === 'function') fn(message);
    },

    define: function (name, module) {
      modules[name] = module;
    },

    require: function (name) {
      return modules[name];
    }
  };
})(typeof window !== 'undefined' ? window : globalThis);
